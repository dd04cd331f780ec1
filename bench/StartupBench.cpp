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

void RunStartupBench(const std::wstring& appExe, const std::wstring& bareExe, int reps, std::vector<Row>& rows)
{
    // The program as a player has it: the TXT beside it and a valid game root remembered.
    const std::wstring root = MakeTempFolder(L"startup");
    const std::wstring programFolder = root + L"\\program";
    const std::wstring bareFolder = root + L"\\bare";
    const std::wstring gameRoot = root + L"\\game";
    const std::wstring optionFolder = gameRoot + L"\\rez\\UI\\Scripts\\Option";
    MakeFolders(programFolder);
    MakeFolders(bareFolder);
    MakeFolders(optionFolder);
    WriteContent(programFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'n');
    WriteContent(optionFolder + L"\\Option_SocialFunctionControl.txt", 4096, 'o');
    const std::wstring app = programFolder + L"\\Varnelle.exe";
    const std::wstring bare = bareFolder + L"\\BareWindow.exe";
    if (!::CopyFileW(appExe.c_str(), app.c_str(), FALSE) || !::CopyFileW(bareExe.c_str(), bare.c_str(), FALSE)) {
        std::fprintf(stderr, "cannot copy the programs under test (%lu)\n", ::GetLastError());
        RemoveTree(root);
        return;
    }
    ProfileFolder profile(gameRoot);
    const std::wstring stamp = root + L"\\stamp.txt";

    // Warm-up runs fill the file cache and start Wine's helper processes; they are not counted.
    for (int i = 0; i < 2; ++i) {
        TimedStart(bare, stamp);
        TimedStart(app, stamp);
    }
    std::vector<double> appTimes;
    std::vector<double> bareTimes;
    for (int i = 0; i < reps; ++i) {
        const double b = TimedStart(bare, stamp);
        const double a = TimedStart(app, stamp);
        if (b > 0) bareTimes.push_back(b);
        if (a > 0) appTimes.push_back(a);
    }
    rows.push_back({"start-up to painted, idle window", "ms", Median(appTimes), Median(bareTimes), 1.2,
                    Spread(appTimes, "ms", reps) + "; floor " + Spread(bareTimes, "ms", reps)});

    std::vector<double> appWorking, appPrivate, bareWorking, barePrivate;
    const int memoryReps = reps < 5 ? reps : 5;
    for (int i = 0; i < memoryReps; ++i) {
        const Memory b = IdleMemory(bare);
        const Memory a = IdleMemory(app);
        if (b.workingSet > 0) bareWorking.push_back(b.workingSet);
        if (b.privateBytes > 0) barePrivate.push_back(b.privateBytes);
        if (a.workingSet > 0) appWorking.push_back(a.workingSet);
        if (a.privateBytes > 0) appPrivate.push_back(a.privateBytes);
    }
    rows.push_back({"idle memory: working set", "MiB", Median(appWorking), Median(bareWorking), 1.3,
                    Spread(appWorking, "MiB", memoryReps) + "; floor " + Spread(bareWorking, "MiB", memoryReps)});
    rows.push_back({"idle memory: private bytes (commit)", "MiB", Median(appPrivate), Median(barePrivate), 1.3,
                    Spread(appPrivate, "MiB", memoryReps) + "; floor " + Spread(barePrivate, "MiB", memoryReps)});

    RemoveTree(root);
}

} // namespace bench
