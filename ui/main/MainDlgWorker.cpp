// The replacement's worker thread, and the window answering while it runs.
#include "ElevatedRetry.h"
#include "MainDlg.h"

namespace {

struct ReplaceJob {
    std::function<ReplaceOutcome()> work;
    ReplaceOutcome outcome;
};

DWORD WINAPI ReplaceThread(void* parameter)
{
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
    auto& job = *static_cast<ReplaceJob*>(parameter);
    // An exception leaving a thread ends the process; an empty message reports the failure.
    try {
        job.outcome = job.work();
    } catch (...) {
        job.outcome.m_succeeded = false;
        job.outcome.m_message.clear();
    }
    return 0;
}

} // namespace

ReplaceOutcome CMainDlg::ReplaceOffThisThread(const std::function<ReplaceOutcome()>& work)
{
    ReplaceJob job{work, ReplaceOutcome()};
    const HANDLE worker = ::CreateThread(nullptr, 0, ReplaceThread, &job, 0, nullptr);
    if (worker) {
        // The job lives on this stack: the wait has no bound, and the procedure's own retries end.
        m_replaceWorker = worker;
        m_replaceOutcome = &job.outcome;
        RunMessagesUntil(worker);
        m_replaceWorker = nullptr;
        m_replaceOutcome = nullptr;
        ::CloseHandle(worker);
    } else {
        // No thread to spare: replace here rather than not at all.
        ReplaceThread(&job);
    }
    if (job.outcome.m_message.empty()) job.outcome.m_message = L"替换失败";
    return job.outcome;
}

window_event::WorkerEnded CMainDlg::ReplaceOnWorker(const std::wstring& folder)
{
    bool offerable = false;
    const ReplaceOutcome outcome = ReplaceOffThisThread([this, &folder, &offerable] {
        ReplaceOutcome done = ReplaceCatchingAll(m_programDir, folder);
        // Asked on the worker: whether the copy could reach the folder opens it again.
        offerable = OffersElevation(done, folder);
        return done;
    });
    if (!outcome.m_strayTempPath.empty()) m_strayTemp = outcome.m_strayTempPath;
    window_event::WorkerEnded ended;
    ended.succeeded = outcome.m_succeeded;
    ended.message = outcome.m_message;
    ended.offersElevation = offerable && !std::get<Replacing>(m_state.activity).closeWaits;
    return ended;
}

