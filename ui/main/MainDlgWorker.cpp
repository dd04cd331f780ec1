// The replacement's worker thread, and the window answering while it runs.
#include "ElevatedReplace.h"
#include "MainDlg.h"
#include "Thread.h"

ReplaceOutcome CMainDlg::ReplaceOffThisThread(const std::function<ReplaceOutcome()>& work)
{
    ReplaceOutcome outcome;
    // An exception leaving the work is a failure, reported by the empty message below.
    const Handle worker = RunOnThread([&work, &outcome] { outcome = work(); });
    if (worker) {
        // The outcome lives on this stack: the wait has no bound, and the procedure's own retries end.
        m_replaceWorker = worker.Get();
        m_replaceOutcome = &outcome;
        RunMessagesUntil(worker.Get());
        m_replaceWorker = nullptr;
        m_replaceOutcome = nullptr;
    }
    if (outcome.m_message.empty()) outcome.m_message = L"替换失败";
    return outcome;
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

