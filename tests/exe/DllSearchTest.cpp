// A DLL planted beside the program under a system DLL's name is never loaded by the program's own
// loads, nor, after start-up has restricted the search, by the plain loads the system makes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExeTestSupport.h"
#include "SystemLibrary.h"

namespace {

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A downloads-like folder holding the probe and, beside it, the planted DLL (uxtheme or gdiplus).
class PlantedFolder {
public:
    explicit PlantedFolder(const std::wstring& dll) : m_dll(dll + L".dll")
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        m_path = std::wstring(temp) + L"varnelle-planted-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        ::CreateDirectoryW(m_path.c_str(), nullptr);
        const std::wstring built = exetest::OwnFolder();
        m_ok = ::CopyFileW((built + L"\\dll_search_probe.exe").c_str(), Probe().c_str(), FALSE) &&
               ::CopyFileW((built + L"\\planted\\" + m_dll).c_str(), (m_path + L"\\" + m_dll).c_str(), FALSE) &&
               ::CopyFileW(exetest::ProgramPath().c_str(), Program().c_str(), FALSE);
    }
    ~PlantedFolder()
    {
        for (const std::wstring& name : {std::wstring(L"dll_search_probe.exe"), std::wstring(L"Varnelle.exe"), m_dll,
                                         m_dll + L".loaded"})
            ::DeleteFileW((m_path + L"\\" + name).c_str());
        ::RemoveDirectoryW(m_path.c_str());
    }
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;

    bool Ok() const { return m_ok; }
    std::wstring Probe() const { return m_path + L"\\dll_search_probe.exe"; }
    std::wstring Program() const { return m_path + L"\\Varnelle.exe"; }
    bool PlantedWasLoaded() const { return Exists(m_path + L"\\" + m_dll + L".loaded"); }

    // Runs the probe from this folder (also its current folder) and returns its exit code.
    DWORD Run(const wchar_t* how) const
    {
        PROCESS_INFORMATION process{};
        if (!Start(Probe(), how, process)) return 100 + ::GetLastError();
        return WaitForExit(process);
    }

    // Starts exe from this folder (also its current folder).
    bool Start(const std::wstring& exe, const wchar_t* arguments, PROCESS_INFORMATION& process) const
    {
        std::wstring line = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        return ::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, m_path.c_str(), &startup,
                                &process) != FALSE;
    }

    static DWORD WaitForExit(PROCESS_INFORMATION& process, DWORD ms = INFINITE)
    {
        DWORD code = 259; // STILL_ACTIVE
        if (::WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return code;
    }

private:
    std::wstring m_dll;
    std::wstring m_path;
    bool m_ok = false;
};

// Wine prefers its own built-in DLLs whatever lies beside a program (it even reports the planted
// file's path for its built-in one); these per-program overrides make it look for uxtheme and
// gdiplus as Windows 7 does, the program's folder first. Windows ignores the keys.
class WindowsSearchForPlantedDlls {
public:
    WindowsSearchForPlantedDlls()
    {
        for (const wchar_t* key : kKeys) {
            for (const wchar_t* dll : {L"uxtheme", L"gdiplus"})
                ::RegSetKeyValueW(HKEY_CURRENT_USER, key, dll, REG_SZ, L"native,builtin", sizeof(L"native,builtin"));
        }
    }
    ~WindowsSearchForPlantedDlls()
    {
        for (const wchar_t* key : kKeys) ::RegDeleteTreeW(HKEY_CURRENT_USER, key);
    }
    WindowsSearchForPlantedDlls(const WindowsSearchForPlantedDlls&) = delete;
    WindowsSearchForPlantedDlls& operator=(const WindowsSearchForPlantedDlls&) = delete;

private:
    static constexpr const wchar_t* kKeys[] = {L"Software\\Wine\\AppDefaults\\dll_search_probe.exe\\DllOverrides",
                                               L"Software\\Wine\\AppDefaults\\Varnelle.exe\\DllOverrides"};
};

TEST(DllSearch, PlantedUxthemeIsLoadedOnlyByAnUnrestrictedPlainLoad)
{
    // The probe's exit code: 0 loaded from the system folder, 1 from its own folder.
    const struct {
        const wchar_t* how;
        const wchar_t* dll;
        DWORD from;
        bool planted;
    } cases[] = {
        {L"plain", L"uxtheme", 1, true},                        // what a static import or an unguarded load does
        {L"restricted", L"uxtheme", 0, false},                  // a plain load after the start-up restriction
        {L"system", L"uxtheme", 0, false},                      // the program's own run-time load
        {L"system-without-search-flags", L"uxtheme", 0, false}, // the same where the search flags are unknown
        {L"plain-gdiplus", L"gdiplus", 1, true},                // what the old load-time import of GDI+ did
        {L"gdiplus", L"gdiplus", 0, false},                     // how the program loads GDI+ now
    };
    WindowsSearchForPlantedDlls search;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.how);
        PlantedFolder folder(c.dll);
        ASSERT_TRUE(folder.Ok());
        EXPECT_EQ(folder.Run(c.how), c.from);
        EXPECT_EQ(folder.PlantedWasLoaded(), c.planted);
    }
}

// Where the system folder holds no gdiplus.dll, GDI+ comes from the side-by-side store that the
// manifest names; without that redirection nothing is loaded, never the planted copy.
TEST(DllSearch, GdiplusMissingFromTheSystemFolderComesOnlyFromTheSideBySideStore)
{
    WindowsSearchForPlantedDlls search;
    for (const wchar_t* how : {L"gdiplus-side-by-side", L"gdiplus-nowhere"}) {
        SCOPED_TRACE(testing::Message() << how);
        PlantedFolder folder(L"gdiplus");
        ASSERT_TRUE(folder.Ok());
        const DWORD from = folder.Run(how);
        if (std::wstring(how) == L"gdiplus-nowhere") {
            EXPECT_EQ(from, 3U);
        } else {
            // The store's own folder, or the system folder where the store maps its copy there.
            EXPECT_TRUE(from == 0 || from == 2) << from;
        }
        EXPECT_FALSE(folder.PlantedWasLoaded());
    }
}

// The built program started from a folder with a planted gdiplus.dll beside it: it paints its
// completion dialog with the system's GDI+ and never loads the planted one.
TEST(DllSearch, ProgramDoesNotLoadAPlantedGdiplus)
{
    WindowsSearchForPlantedDlls search;
    PlantedFolder folder(L"gdiplus");
    ASSERT_TRUE(folder.Ok());
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(folder.Start(folder.Program(), L"--preview-success", process));
    // The dialog of that process.
    struct Found {
        DWORD process;
        HWND window;
    } found{process.dwProcessId, nullptr};
    for (int i = 0; i < 300 && !found.window; ++i) {
        if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
        ::EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* f = reinterpret_cast<Found*>(param);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner != f->process || !::IsWindowVisible(window)) return TRUE;
                f->window = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
    }
    EXPECT_NE(found.window, nullptr) << "the program did not show its dialog";
    if (found.window) ::PostMessageW(found.window, WM_CLOSE, 0, 0);
    const DWORD code = PlantedFolder::WaitForExit(process, 20000);
    EXPECT_NE(code, 259u) << "the program did not end";
    EXPECT_FALSE(folder.PlantedWasLoaded());
}

// Windows 7 without KB2533623 has no SetDefaultDllDirectories: start-up then takes the current
// folder, where a downloaded archive may unpack DLLs of its own, out of the search with an empty
// DLL directory.
TEST(DllSearch, WithoutDefaultDirectoriesTheCurrentFolderLeavesTheSearch)
{
    static std::vector<std::wstring> directories;
    directories.clear();
    const LoadLibraryHook savedLoad = g_loadLibraryEx;
    const SetDllDirectoryHook savedDirectory = g_setDllDirectory;
    // A kernel32 without the function (the test's own module exports nothing).
    g_loadLibraryEx = [](LPCWSTR name, HANDLE file, DWORD flags) WINAPI -> HMODULE {
        if (::lstrcmpiW(name, L"kernel32.dll") == 0) return ::GetModuleHandleW(nullptr);
        return ::LoadLibraryExW(name, file, flags);
    };
    g_setDllDirectory = [](LPCWSTR directory) WINAPI -> BOOL {
        directories.emplace_back(directory ? directory : L"(null)");
        return TRUE;
    };
    EXPECT_FALSE(RestrictDllSearchToSystemFolder());
    g_loadLibraryEx = savedLoad;
    g_setDllDirectory = savedDirectory;
    EXPECT_EQ(directories, std::vector<std::wstring>{L""});
}

} // namespace
