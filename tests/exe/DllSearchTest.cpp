// A DLL planted beside the program under a system DLL's name is never loaded by the program's own
// loads, nor, after start-up has restricted the search, by the plain loads the system makes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ExeTestSupport.h"

namespace {

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A downloads-like folder holding the probe and, beside it, the planted uxtheme.dll.
class PlantedFolder {
public:
    PlantedFolder()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        m_path = std::wstring(temp) + L"varnelle-planted-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        ::CreateDirectoryW(m_path.c_str(), nullptr);
        const std::wstring built = exetest::OwnFolder();
        m_ok = ::CopyFileW((built + L"\\dll_search_probe.exe").c_str(), Probe().c_str(), FALSE) &&
               ::CopyFileW((built + L"\\planted\\uxtheme.dll").c_str(), (m_path + L"\\uxtheme.dll").c_str(), FALSE);
    }
    ~PlantedFolder()
    {
        for (const wchar_t* name : {L"dll_search_probe.exe", L"uxtheme.dll", L"uxtheme.dll.loaded"})
            ::DeleteFileW((m_path + L"\\" + name).c_str());
        ::RemoveDirectoryW(m_path.c_str());
    }
    PlantedFolder(const PlantedFolder&) = delete;
    PlantedFolder& operator=(const PlantedFolder&) = delete;

    bool Ok() const { return m_ok; }
    std::wstring Probe() const { return m_path + L"\\dll_search_probe.exe"; }
    bool PlantedWasLoaded() const { return Exists(m_path + L"\\uxtheme.dll.loaded"); }

    // Runs the probe from this folder (also its current folder) and returns its exit code.
    DWORD Run(const wchar_t* how) const
    {
        std::wstring line = L"\"" + Probe() + L"\" " + how;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, m_path.c_str(), &startup,
                              &process))
            return 100 + ::GetLastError();
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return code;
    }

private:
    std::wstring m_path;
    bool m_ok = false;
};

// Wine prefers its own built-in DLLs whatever lies beside a program (it even reports the planted
// file's path for its built-in one); this per-program override makes it look for uxtheme as
// Windows does, the program's folder first. Windows ignores the key.
class WindowsSearchForUxtheme {
public:
    WindowsSearchForUxtheme()
    {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"uxtheme", REG_SZ, L"native,builtin", sizeof(L"native,builtin"));
    }
    ~WindowsSearchForUxtheme() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

private:
    static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\dll_search_probe.exe\\DllOverrides";
};

TEST(DllSearch, PlantedUxthemeIsLoadedOnlyByAnUnrestrictedPlainLoad)
{
    // The probe's exit code: 0 loaded from the system folder, 1 from its own folder.
    const struct {
        const wchar_t* how;
        DWORD from;
        bool planted;
    } cases[] = {
        {L"plain", 1, true},                        // what a static import or an unguarded load does
        {L"restricted", 0, false},                  // a plain load after the program's start-up restriction
        {L"system", 0, false},                      // the program's own run-time load
        {L"system-without-search-flags", 0, false}, // the same where the search flags are unknown
    };
    WindowsSearchForUxtheme search;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.how);
        PlantedFolder folder;
        ASSERT_TRUE(folder.Ok());
        EXPECT_EQ(folder.Run(c.how), c.from);
        EXPECT_EQ(folder.PlantedWasLoaded(), c.planted);
    }
}

} // namespace
