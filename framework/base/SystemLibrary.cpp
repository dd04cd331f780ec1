#include "SystemLibrary.h"

#include <string>

LoadLibraryHook g_loadLibraryEx = ::LoadLibraryExW;
SetDllDirectoryHook g_setDllDirectory = ::SetDllDirectoryW;

bool RestrictDllSearchToSystemFolder()
{
    // Windows 8, and 7 with KB2533623.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    if (const auto restrict =
            SystemFunction<SetDefaultDllDirectoriesFunction>(L"kernel32.dll", "SetDefaultDllDirectories"))
        return restrict(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;

    // Without it the program's folder still comes first, but the current folder, where a
    // downloaded archive may unpack its own DLLs, is taken out of the search and moved last.
    g_setDllDirectory(L"");
    using SetSearchPathModeFunction = BOOL(WINAPI*)(DWORD);
    if (const auto mode = SystemFunction<SetSearchPathModeFunction>(L"kernel32.dll", "SetSearchPathMode"))
        mode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
    return false;
}

HMODULE LoadSystemLibrary(const wchar_t* fileName)
{
    HMODULE module = g_loadLibraryEx(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;

    // Windows 7 without KB2533623 knows no search flags: the full path of the system folder
    // names the file, and its own imports are searched from there.
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(system, length) + L"\\" + fileName;
    return g_loadLibraryEx(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool RedirectedSideBySide(const wchar_t* fileName)
{
    ACTCTX_SECTION_KEYED_DATA redirection{};
    redirection.cbSize = sizeof(redirection);
    return ::FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, fileName,
                                      &redirection) != FALSE;
}

HMODULE LoadSideBySideLibrary(const wchar_t* fileName)
{
    if (!RedirectedSideBySide(fileName)) return LoadSystemLibrary(fileName);
    HMODULE module = g_loadLibraryEx(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // Windows 7 without KB2533623: a full path would pass the redirection by; the redirected plain
    // name is never searched for.
    return g_loadLibraryEx(fileName, nullptr, 0);
}
