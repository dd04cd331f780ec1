// The refresh that runs on every change of the folder text, measured on a live main dialog.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Benches.h"
#include "FileSystem.h"
#include "MainDlgDriver.h"
#include "Pinger.h"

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
    std::wstring slowGame; // a game root whose every lookup takes kSlowLookupMs
    std::vector<Case> cases;
    int reps;
    std::vector<Row>* rows;
    bool started;
};
Run* g_run = nullptr;

void Measure(Run& run)
{
    CMainDlg& dlg = *run.dlg;
    Drive(dlg).SetProgramFolder(run.programFolder);
    const std::wstring source = run.programFolder + L"\\Option_SocialFunctionControl.txt";
    volatile uint64_t sink = 0;
    HandoffWorker worker;

    for (const Case& c : run.cases) {
        // Setting the text runs one refresh through EN_CHANGE, as a keystroke does.
        Drive(dlg).SetFolderText(c.folderText);
        PumpPending();
        std::string note;
        if (Drive(dlg).Kind() != c.expected) note = "UNEXPECTED STATUS; ";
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

// How long a lookup on the slow drive takes, and how often the answering is measured: each
// repetition takes seconds.
const DWORD kSlowLookupMs = 1500;
const int kAnsweringReps = 3;

bool Below(const std::wstring& path, const std::wstring& folder)
{
    return path.size() >= folder.size() &&
           ::CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                  static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

// Handles this thread's messages until done() holds.
template <typename Done>
void PumpUntil(Done done)
{
    while (!done()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpPending();
    }
}

// Ends the outcome's message box as soon as it shows.
BOOL CALLBACK EndBox(HWND window, LPARAM dialog)
{
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (window != reinterpret_cast<HWND>(dialog) && ::IsWindowVisible(window) && std::wstring(name) == L"#32770") {
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

void CALLBACK EndBoxes(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_run) ::EnumThreadWindows(::GetCurrentThreadId(), EndBox, reinterpret_cast<LPARAM>(g_run->dlg->GetSafeHwnd()));
}

// The bound the tests once held for the longest wait below.
const double kAnswerGoalMs = 1000;

// The longest the window keeps a message waiting while a folder check on a slow drive runs (the
// short wait for a quick answer, about 100 ms, included), and while a replacement retries a game
// file that stays busy (its whole round of retries).
void MeasureAnswering(Run& run)
{
    CMainDlg& dlg = *run.dlg;
    const HWND window = dlg.GetSafeHwnd();
    const std::wstring slow = run.slowGame;
    const FileSystem::Hook previous = FileSystem::SetHook(
        [slow](FileSystem::Operation op, const std::wstring& path, const std::wstring&) -> uint32_t {
            if (op == FileSystem::Operation::QueryStatus && Below(path, slow)) ::Sleep(kSlowLookupMs);
            if ((op == FileSystem::Operation::ReplaceFileW || op == FileSystem::Operation::MoveFileExW) &&
                !Below(path, slow))
                return ERROR_SHARING_VIOLATION;
            return 0;
        });
    std::vector<double> checking;
    std::vector<double> replacing;
    for (int rep = 0; rep < kAnsweringReps; ++rep) {
        Drive(dlg).SetFolderText(L"");
        PumpPending();
        Pinger checkPinger(window);
        Drive(dlg).SetFolderText(slow);
        PumpUntil([&] { return !dlg.Checking(); });
        checking.push_back(static_cast<double>(checkPinger.Stop()));

        Drive(dlg).SetFolderText(run.cases.front().folderText);
        PumpPending();
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, EndBoxes);
        Pinger replacePinger(window);
        dlg.OnReplace();
        replacing.push_back(static_cast<double>(replacePinger.Stop()));
        ::KillTimer(nullptr, timer);
    }
    FileSystem::SetHook(previous);
    run.rows->push_back({"window's longest wait, check on a slow drive", "ms", Median(checking), 0, kAnswerGoalMs,
                         "each lookup " + std::to_string(kSlowLookupMs) + " ms; " +
                             Spread(checking, "ms", kAnsweringReps),
                         true});
    run.rows->push_back({"window's longest wait, replacement retrying", "ms", Median(replacing), 0, kAnswerGoalMs,
                         "the game file busy throughout; " + Spread(replacing, "ms", kAnsweringReps), true});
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
    MeasureAnswering(*run);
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
    WriteContent(gameRoot + L"\\rez\\UI\\Scripts\\Option\\Option_SocialFunctionControl.txt", 1024, 'o');
    const std::wstring slowGame = root + L"\\slow game";
    MakeFolders(slowGame + L"\\rez\\UI\\Scripts\\Option");
    MakeFolders(root + L"\\not-a-game");
    WriteContent(programFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'n');

    CMainDlg dlg;
    Run run{&dlg,
            programFolder,
            slowGame,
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
