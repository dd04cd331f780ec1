// Start-up and idle memory: the program and the bare window are started as child processes.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Benches.h"

namespace bench {

namespace {

const wchar_t kProbeVariable[] = L"VARNELLE_BENCH_STARTUP";
const wchar_t kProfileKey[] = L"Software\\Qorvath\\Varnelle\\Settings";
const wchar_t kProfileValue[] = L"GameDirectory";
const DWORD kChildTimeoutMs = 30000;
const DWORD kSettleMs = 300;

std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

bool Start(const std::wstring& exe, PROCESS_INFORMATION& process)
{
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    const std::wstring folder = FolderOf(exe);
    return ::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                            &process) != FALSE;
}

void Finish(PROCESS_INFORMATION& process)
{
    if (::WaitForSingleObject(process.hProcess, kChildTimeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 99);
        ::WaitForSingleObject(process.hProcess, kChildTimeoutMs);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

const wchar_t kTraceVariable[] = L"VARNELLE_BENCH_TRACE";

// The counter values of one run, as the probe writes them; 0 where a stage was not seen.
struct Stamps {
    int64_t start = 0, armed = 0, initDialogSent = 0, initDialogDone = 0, firstPaint = 0, idle = 0;
};

// The last line the child's probe appended, or all zero.
Stamps ReadStamps(const std::wstring& file)
{
    Stamps stamps;
    if (FILE* in = _wfopen(file.c_str(), L"r")) {
        long long v[5] = {};
        while (std::fscanf(in, "%lld %lld %lld %lld %lld", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5) {
            stamps.armed = v[0];
            stamps.initDialogSent = v[1];
            stamps.initDialogDone = v[2];
            stamps.firstPaint = v[3];
            stamps.idle = v[4];
        }
        std::fclose(in);
    }
    return stamps;
}

// One probed start: from just before CreateProcessW to the child's painted-and-idle moment;
// both sides read QueryPerformanceCounter, one clock for the whole machine. With trace, the
// probe also stamps the dialog's WM_INITDIALOG (one more procedure call per dialog message).
Stamps ProbedStart(const std::wstring& exe, const std::wstring& stampFile, bool trace)
{
    // The last child's exit still keeps Wine's server and the X server busy for a moment.
    ::Sleep(kSettleMs);
    ::DeleteFileW(stampFile.c_str());
    ::SetEnvironmentVariableW(kProbeVariable, stampFile.c_str());
    ::SetEnvironmentVariableW(kTraceVariable, trace ? L"1" : nullptr);
    PROCESS_INFORMATION process{};
    Stamps stamps;
    stamps.start = Now();
    const bool started = Start(exe, process);
    ::SetEnvironmentVariableW(kProbeVariable, nullptr);
    ::SetEnvironmentVariableW(kTraceVariable, nullptr);
    if (!started) return Stamps{};
    Finish(process);
    const int64_t start = stamps.start;
    stamps = ReadStamps(stampFile);
    stamps.start = start;
    return stamps;
}

// Milliseconds from one stamp to a later one, or -1 when either is missing.
double Between(int64_t from, int64_t to)
{
    return from > 0 && to > from ? Milliseconds(to - from) : -1;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->processId && ::IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct Memory {
    double workingSet = -1;   // MiB
    double privateBytes = -1; // the commit charge: PagefileUsage, which Wine fills and PrivateUsage equals on Windows
};

// Starts the child without the probe, waits until its window is up and settled, reads its
// memory, then closes it.
Memory IdleMemory(const std::wstring& exe)
{
    Memory memory;
    PROCESS_INFORMATION process{};
    if (!Start(exe, process)) return memory;
    ::WaitForInputIdle(process.hProcess, kChildTimeoutMs);
    WindowSearch search{process.dwProcessId, nullptr};
    for (int i = 0; i < 1000 && !search.found; ++i) {
        ::EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) ::Sleep(10);
    }
    // Whatever the first paint set off (children, GDI+ thread) settles first.
    ::Sleep(1000);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (search.found && ::GetProcessMemoryInfo(process.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                               sizeof(counters))) {
        memory.workingSet = static_cast<double>(counters.WorkingSetSize) / 1048576.0;
        memory.privateBytes = static_cast<double>(counters.PagefileUsage) / 1048576.0;
    }
    if (search.found) ::PostMessageW(search.found, WM_CLOSE, 0, 0);
    Finish(process);
    return memory;
}

// The profile value the program reads at start-up; put back as it was afterwards.
class ProfileFolder {
public:
    explicit ProfileFolder(const std::wstring& folder)
    {
        wchar_t value[1024] = {};
        DWORD bytes = sizeof(value);
        m_had = ::RegGetValueW(HKEY_CURRENT_USER, kProfileKey, kProfileValue, RRF_RT_REG_SZ, nullptr, value, &bytes) ==
                ERROR_SUCCESS;
        m_previous = value;
        Set(folder);
    }
    ~ProfileFolder()
    {
        if (m_had) {
            Set(m_previous);
        } else {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kProfileKey, kProfileValue);
        }
    }

private:
    static void Set(const std::wstring& folder)
    {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kProfileKey, kProfileValue, REG_SZ, folder.c_str(),
                          static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    bool m_had = false;
    std::wstring m_previous;
};

} // namespace

void RunStartupBench(const StartupSubjects& exes, int reps, std::vector<Row>& rows)
{
    // The program as a player has it: the TXT beside it and a valid game root remembered.
    const std::wstring root = MakeTempFolder(L"startup");
    const std::wstring programFolder = root + L"\\program";
    const std::wstring timedFolder = root + L"\\timed";
    const std::wstring gameRoot = root + L"\\game";
    const std::wstring optionFolder = gameRoot + L"\\rez\\UI\\Scripts\\Option";
    MakeFolders(programFolder);
    MakeFolders(timedFolder);
    MakeFolders(root + L"\\bare");
    MakeFolders(optionFolder);
    WriteContent(programFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'n');
    WriteContent(timedFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'n');
    WriteContent(optionFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'o');

    // Index 0 is the program, 1 the bare window, 2 the bare window with the start-up services, 3
    // that one with a line of the interface font and a picture.
    // The program is timed in its probed build and its memory read on the shipped exe.
    struct Subject {
        std::wstring timedSource, timed;
        std::wstring shippedSource, shipped;
        std::vector<double> times, working, commit;
        std::vector<Stamps> traces;
    };
    std::vector<Subject> subjects = {
        {exes.appTimed, timedFolder + L"\\Varnelle.exe", exes.app, programFolder + L"\\Varnelle.exe", {}, {}, {}, {}},
        {exes.bare, root + L"\\bare\\BareWindow.exe", L"", L"", {}, {}, {}, {}},
        {exes.services, root + L"\\bare\\BareServices.exe", L"", L"", {}, {}, {}, {}},
        {exes.content, root + L"\\bare\\BareContent.exe", L"", L"", {}, {}, {}, {}}};
    // Besides them, for idle memory only: the window of index 3 once one thread has started and ended.
    Subject endedThread{exes.endedThread, root + L"\\bare\\BareThread.exe", L"", L"", {}, {}, {}, {}};
    const std::vector<Subject*> measured = {&subjects[0], &subjects[1], &subjects[2], &subjects[3], &endedThread};
    for (Subject* each : measured) {
        Subject& s = *each;
        if (s.shippedSource.empty()) s.shipped = s.timed;
        const std::pair<const std::wstring*, const std::wstring*> copies[] = {{&s.timedSource, &s.timed},
                                                                              {&s.shippedSource, &s.shipped}};
        for (const auto& copy : copies) {
            if (copy.first->empty()) continue;
            if (!::CopyFileW(copy.first->c_str(), copy.second->c_str(), FALSE)) {
                std::fprintf(stderr, "cannot copy %ls (%lu)\n", copy.first->c_str(), ::GetLastError());
                RemoveTree(root);
                return;
            }
        }
    }
    ProfileFolder profile(gameRoot);
    const std::wstring stamp = root + L"\\stamp.txt";

    // Warm-up runs fill the file cache and start Wine's helper processes; they are not counted.
    for (int i = 0; i < 2; ++i) {
        for (Subject& s : subjects) ProbedStart(s.timed, stamp, false);
    }
    for (int i = 0; i < reps; ++i) {
        // Each subject goes first in turn, so none always follows the same one.
        for (size_t k = 0; k < subjects.size(); ++k) {
            Subject& s = subjects[(i + k) % subjects.size()];
            const Stamps run = ProbedStart(s.timed, stamp, false);
            const double t = Between(run.start, run.idle);
            if (t > 0) s.times.push_back(t);
        }
    }
    const int traceReps = reps < 5 ? reps : 5;
    for (int i = 0; i < traceReps; ++i) {
        for (Subject& s : subjects) s.traces.push_back(ProbedStart(s.timed, stamp, true));
    }
    const int memoryReps = reps < 5 ? reps : 5;
    for (int i = 0; i < memoryReps; ++i) {
        for (Subject* s : measured) {
            const Memory m = IdleMemory(s->shipped);
            if (m.workingSet > 0) s->working.push_back(m.workingSet);
            if (m.privateBytes > 0) s->commit.push_back(m.privateBytes);
        }
    }

    const Subject& app = subjects[0];
    // The floor with the services carries the goals; the others are for comparison.
    for (size_t f : {size_t(2), size_t(1), size_t(3)}) {
        const Subject& floor = subjects[f];
        const bool goals = f == 2;
        const std::string suffix = goals ? "" : f == 1 ? " [bare window]" : " [+font, picture]";
        rows.push_back({"start-up to painted, idle window" + suffix, "ms", Median(app.times), Median(floor.times),
                        goals ? 1.2 : 0, Spread(app.times, "ms", reps) + "; floor " + Spread(floor.times, "ms", reps)});
        rows.push_back(
            {"idle working set" + suffix, "MiB", Median(app.working), Median(floor.working), goals ? 1.15 : 0,
             Spread(app.working, "MiB", memoryReps) + "; floor " + Spread(floor.working, "MiB", memoryReps)});
        rows.push_back({"idle private bytes (commit)" + suffix, "MiB", Median(app.commit), Median(floor.commit),
                        goals ? 1.15 : 0,
                        Spread(app.commit, "MiB", memoryReps) + "; floor " + Spread(floor.commit, "MiB", memoryReps)});
    }

    // The program needs one worker at start-up, and Wine keeps an ended thread's stacks committed
    // (Windows does not): the same goal against a floor that has also had one thread come and go.
    rows.push_back({"idle private bytes (commit) [+font, picture, one ended thread]", "MiB", Median(app.commit),
                    Median(endedThread.commit), 1.15,
                    Spread(app.commit, "MiB", memoryReps) + "; floor " + Spread(endedThread.commit, "MiB", memoryReps)});

    // Where the start-up goes, from traced runs, against the floor with the services.
    using Phase = double (*)(const Stamps&);
    const struct {
        const char* name;
        Phase phase;
        bool floored;
    } phases[] = {
        {"  trace: process start to first line", [](const Stamps& t) { return Between(t.start, t.armed); }, true},
        {"  trace: first line to first paint", [](const Stamps& t) { return Between(t.armed, t.firstPaint); }, true},
        {"  trace:   first line to WM_INITDIALOG", [](const Stamps& t) { return Between(t.armed, t.initDialogSent); },
         false},
        {"  trace:   WM_INITDIALOG handled",
         [](const Stamps& t) { return Between(t.initDialogSent, t.initDialogDone); }, false},
        {"  trace:   handled to first paint", [](const Stamps& t) { return Between(t.initDialogDone, t.firstPaint); },
         false},
        {"  trace: first paint to idle", [](const Stamps& t) { return Between(t.firstPaint, t.idle); }, true},
    };
    for (const auto& p : phases) {
        std::vector<double> figure, floor;
        for (const Stamps& t : app.traces) figure.push_back(p.phase(t));
        for (const Stamps& t : subjects[2].traces) floor.push_back(p.phase(t));
        figure.erase(std::remove(figure.begin(), figure.end(), -1.0), figure.end());
        floor.erase(std::remove(floor.begin(), floor.end(), -1.0), floor.end());
        rows.push_back(
            {p.name, "ms", Median(figure), p.floored ? Median(floor) : 0, 0, Spread(figure, "ms", traceReps)});
    }
    RemoveTree(root);
}

} // namespace bench
