// Start-up and idle memory: the program and the bare window are started as child processes.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "Benches.h"

namespace bench {

namespace {

const wchar_t kProbeVariable[] = L"VARNELLE_BENCH_STARTUP";
const wchar_t kProfileKey[] = L"Software\\Qorvath\\Varnelle\\Settings";
const wchar_t kProfileValue[] = L"GameDirectory";
const DWORD kChildTimeoutMs = 30000;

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
    return ::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                            &startup, &process) != FALSE;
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

// The last counter value the child's probe appended, or 0.
int64_t ReadStamp(const std::wstring& file)
{
    int64_t stamp = 0;
    if (FILE* in = _wfopen(file.c_str(), L"r")) {
        long long value = 0;
        while (std::fscanf(in, "%lld", &value) == 1) stamp = value;
        std::fclose(in);
    }
    return stamp;
}

// Milliseconds from just before CreateProcessW to the child's painted-and-idle moment; both
// sides read QueryPerformanceCounter, one clock for the whole machine. -1 on failure.
double TimedStart(const std::wstring& exe, const std::wstring& stampFile)
{
    ::DeleteFileW(stampFile.c_str());
    ::SetEnvironmentVariableW(kProbeVariable, stampFile.c_str());
    PROCESS_INFORMATION process{};
    const int64_t start = Now();
    const bool started = Start(exe, process);
    ::SetEnvironmentVariableW(kProbeVariable, nullptr);
    if (!started) return -1;
    Finish(process);
    const int64_t stamp = ReadStamp(stampFile);
    return stamp > start ? Milliseconds(stamp - start) : -1;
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
    double workingSet = -1;  // MiB
    double privateBytes = -1;  // the commit charge: PagefileUsage, which Wine fills and PrivateUsage equals on Windows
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
    if (search.found &&
        ::GetProcessMemoryInfo(process.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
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
        m_had = ::RegGetValueW(HKEY_CURRENT_USER, kProfileKey, kProfileValue, RRF_RT_REG_SZ, nullptr, value,
                               &bytes) == ERROR_SUCCESS;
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

void RunStartupBench(const std::wstring& appExe, const std::wstring& bareExe, const std::wstring& servicesExe,
                     int reps, std::vector<Row>& rows)
{
    // The program as a player has it: the TXT beside it and a valid game root remembered.
    const std::wstring root = MakeTempFolder(L"startup");
    const std::wstring programFolder = root + L"\\program";
    const std::wstring gameRoot = root + L"\\game";
    const std::wstring optionFolder = gameRoot + L"\\rez\\UI\\Scripts\\Option";
    MakeFolders(programFolder);
    MakeFolders(root + L"\\bare");
    MakeFolders(optionFolder);
    WriteContent(programFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'n');
    WriteContent(optionFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'o');

    // Index 0 is the program, 1 the floor, 2 (when given) the floor with the start-up services.
    struct Subject {
        std::wstring source;
        std::wstring copy;
        std::vector<double> times, working, commit;
    };
    std::vector<Subject> subjects = {{appExe, programFolder + L"\\Varnelle.exe", {}, {}, {}},
                                     {bareExe, root + L"\\bare\\BareWindow.exe", {}, {}, {}}};
    if (!servicesExe.empty()) subjects.push_back({servicesExe, root + L"\\bare\\BareServices.exe", {}, {}, {}});
    for (const Subject& s : subjects) {
        if (!::CopyFileW(s.source.c_str(), s.copy.c_str(), FALSE)) {
            std::fprintf(stderr, "cannot copy %ls (%lu)\n", s.source.c_str(), ::GetLastError());
            RemoveTree(root);
            return;
        }
    }
    ProfileFolder profile(gameRoot);
    const std::wstring stamp = root + L"\\stamp.txt";

    // Warm-up runs fill the file cache and start Wine's helper processes; they are not counted.
    for (int i = 0; i < 2; ++i) {
        for (Subject& s : subjects) TimedStart(s.copy, stamp);
    }
    for (int i = 0; i < reps; ++i) {
        for (Subject& s : subjects) {
            const double t = TimedStart(s.copy, stamp);
            if (t > 0) s.times.push_back(t);
        }
    }
    const int memoryReps = reps < 5 ? reps : 5;
    for (int i = 0; i < memoryReps; ++i) {
        for (Subject& s : subjects) {
            const Memory m = IdleMemory(s.copy);
            if (m.workingSet > 0) s.working.push_back(m.workingSet);
            if (m.privateBytes > 0) s.commit.push_back(m.privateBytes);
        }
    }

    const Subject& app = subjects[0];
    for (size_t f = 1; f < subjects.size(); ++f) {
        const Subject& floor = subjects[f];
        // Only the bare window carries the goals; the other floor is for comparison.
        const bool bare = f == 1;
        const std::string suffix = bare ? "" : " [+services]";
        rows.push_back({"start-up to painted, idle window" + suffix, "ms", Median(app.times), Median(floor.times),
                        bare ? 1.2 : 0,
                        Spread(app.times, "ms", reps) + "; floor " + Spread(floor.times, "ms", reps)});
        rows.push_back({"idle working set" + suffix, "MiB", Median(app.working), Median(floor.working),
                        bare ? 1.3 : 0,
                        Spread(app.working, "MiB", memoryReps) + "; floor " + Spread(floor.working, "MiB", memoryReps)});
        rows.push_back({"idle private bytes (commit)" + suffix, "MiB", Median(app.commit), Median(floor.commit),
                        bare ? 1.3 : 0,
                        Spread(app.commit, "MiB", memoryReps) + "; floor " + Spread(floor.commit, "MiB", memoryReps)});
    }
    RemoveTree(root);
}

} // namespace bench
