// The refresh that runs on every change of the folder text, measured on a live main dialog.
#include <windows.h>

#include <cstdio>

#include "Benches.h"
#include "MainDlg.h"

namespace bench {

namespace {

const int kCallsPerBatch = 100;

struct Case {
    const char* name;
    std::wstring folderText;
    StatusKind expected;
};

// What the refresh has to learn, asked directly: the source file's kind and size (one call
// gives both), then the folder text made absolute and the kinds of the root and of its option
// folder. True when both are good.
bool RawQueries(const std::wstring& source, const std::wstring& folderText, uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    const bool sourcePresent = ::GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &data) &&
                               !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    size = sourcePresent ? (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;

    wchar_t absolute[1024];
    const DWORD length = ::GetFullPathNameW(folderText.c_str(), 1000, absolute, nullptr);
    if (length == 0 || length >= 1000) return false;
    if (!::GetFileAttributesExW(absolute, GetFileExInfoStandard, &data) ||
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    wcscpy(absolute + length, L"\\rez\\UI\\Scripts\\Option");
    return ::GetFileAttributesExW(absolute, GetFileExInfoStandard, &data) &&
           (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && sourcePresent;
}

// The floor: the same queries handed to a worker thread that waits for them, and the answer
// handed back, with one lock and one condition variable each way, the cheapest handoff a waiting
// thread allows. The refresh does the same once its questions go to a worker.
class HandoffWorker {
public:
    HandoffWorker() { m_thread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr); }
    ~HandoffWorker()
    {
        ::AcquireSRWLockExclusive(&m_lock);
        m_stop = true;
        ::WakeConditionVariable(&m_asked);
        ::ReleaseSRWLockExclusive(&m_lock);
        if (m_thread) {
            ::WaitForSingleObject(m_thread, INFINITE);
            ::CloseHandle(m_thread);
        }
    }
    HandoffWorker(const HandoffWorker&) = delete;
    HandoffWorker& operator=(const HandoffWorker&) = delete;

    bool Ask(const std::wstring& source, const std::wstring& folderText, uint64_t& size)
    {
        ::AcquireSRWLockExclusive(&m_lock);
        m_source = &source;
        m_folderText = &folderText;
        m_pending = true;
        ::WakeConditionVariable(&m_asked);
        while (m_pending) ::SleepConditionVariableSRW(&m_answered, &m_lock, INFINITE, 0);
        size = m_size;
        const bool valid = m_valid;
        ::ReleaseSRWLockExclusive(&m_lock);
        return valid;
    }

private:
    static DWORD WINAPI Run(void* parameter)
    {
        auto& self = *static_cast<HandoffWorker*>(parameter);
        ::AcquireSRWLockExclusive(&self.m_lock);
        for (;;) {
            while (!self.m_pending && !self.m_stop) {
                ::SleepConditionVariableSRW(&self.m_asked, &self.m_lock, INFINITE, 0);
            }
            if (self.m_stop) break;
            ::ReleaseSRWLockExclusive(&self.m_lock);
            uint64_t size = 0;
            const bool valid = RawQueries(*self.m_source, *self.m_folderText, size);
            ::AcquireSRWLockExclusive(&self.m_lock);
            self.m_size = size;
            self.m_valid = valid;
            self.m_pending = false;
            ::WakeConditionVariable(&self.m_answered);
        }
        ::ReleaseSRWLockExclusive(&self.m_lock);
        return 0;
    }

    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_asked = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE m_answered = CONDITION_VARIABLE_INIT;
    const std::wstring* m_source = nullptr;
    const std::wstring* m_folderText = nullptr;
    bool m_pending = false;
    bool m_stop = false;
    bool m_valid = false;
    uint64_t m_size = 0;
    HANDLE m_thread = nullptr;
};

void PumpPending()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

struct Run {
    CMainDlg* dlg;
    std::wstring programFolder;
    std::vector<Case> cases;
    int reps;
    std::vector<Row>* rows;
    bool started;
};
Run* g_run = nullptr;

void Measure(Run& run)
{
    CMainDlg& dlg = *run.dlg;
    dlg.m_programDir = run.programFolder;
    const std::wstring source = run.programFolder + L"\\Option_SocialFunctionControl.txt";
    volatile uint64_t sink = 0;
    HandoffWorker worker;

    for (const Case& c : run.cases) {
        // Setting the text runs one refresh through EN_CHANGE, as a keystroke does.
        dlg.m_folderEdit.SetWindowText(c.folderText.c_str());
        PumpPending();
        std::string note;
        if (dlg.m_statusKind != c.expected) note = "UNEXPECTED STATUS; ";
        uint64_t size = 0;
        const bool rawValid = RawQueries(source, c.folderText, size);
        if (rawValid != (c.expected == StatusReady)) note += "UNEXPECTED RAW RESULT; ";

        std::vector<double> product;
        std::vector<double> floor;
        std::vector<double> raw;
        for (int rep = 0; rep < run.reps; ++rep) {
            const int64_t a = Now();
            for (int i = 0; i < kCallsPerBatch; ++i) dlg.RefreshState();
            const int64_t b = Now();
            for (int i = 0; i < kCallsPerBatch; ++i) {
                sink = sink + worker.Ask(source, c.folderText, size) + size;
            }
            const int64_t d = Now();
            for (int i = 0; i < kCallsPerBatch; ++i) {
                sink = sink + RawQueries(source, c.folderText, size) + size;
            }
            const int64_t e = Now();
            product.push_back(Microseconds(b - a) / kCallsPerBatch);
            floor.push_back(Microseconds(d - b) / kCallsPerBatch);
            raw.push_back(Microseconds(e - d) / kCallsPerBatch);
            // The invalidated status line repaints between batches, as between keystrokes.
            PumpPending();
        }
        run.rows->push_back({std::string("RefreshState vs handoff floor, ") + c.name, "us", Median(product),
                             Median(floor), 1.5,
                             note + "batches of " + std::to_string(kCallsPerBatch) + ", " +
                                 Spread(product, "us", run.reps) + "; floor (the four queries handed to a waiting "
                                 "worker and back) " + Spread(floor, "us", run.reps)});
        run.rows->push_back({std::string("  raw queries, no handoff, ") + c.name, "us", Median(raw), 0, 0,
                             Spread(raw, "us", run.reps)});
    }
}

void CALLBACK StartWhenShown(HWND, UINT, UINT_PTR id, DWORD)
{
    Run* run = g_run;
    if (!run || run->started) return;
    HWND hwnd = run->dlg->GetSafeHwnd();
    if (!hwnd || !::IsWindowVisible(hwnd)) return;
    run->started = true;
    ::KillTimer(nullptr, id);
    PumpPending();
    Measure(*run);
    run->dlg->EndDialog(IDCANCEL);
}

} // namespace

void RunRefreshBench(int reps, std::vector<Row>& rows)
{
    const std::wstring root = MakeTempFolder(L"refresh");
    const std::wstring programFolder = root + L"\\program";
    const std::wstring gameRoot = root + L"\\game";
    MakeFolders(programFolder);
    MakeFolders(gameRoot + L"\\rez\\UI\\Scripts\\Option");
    MakeFolders(root + L"\\not-a-game");
    WriteContent(programFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'n');

    CMainDlg dlg;
    Run run{&dlg,
            programFolder,
            {{"valid folder", gameRoot, StatusReady},
             {"missing folder", root + L"\\missing", StatusError},
             {"folder without rez", root + L"\\not-a-game", StatusError}},
            reps,
            &rows,
            false};
    g_run = &run;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, StartWhenShown);
    if (dlg.DoModal() == -1 || !run.started) {
        std::fprintf(stderr, "the main dialog did not open\n");
    }
    if (!run.started) ::KillTimer(nullptr, timer);
    g_run = nullptr;
    RemoveTree(root);
}

} // namespace bench
