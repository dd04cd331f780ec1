// Loads uxtheme.dll the way the argument names (or gdiplus.dll, for the ways ending in "gdiplus")
// and reports where it came from: exit code 0 from the system folder, 1 from the probe's own
// folder, 2 elsewhere (the side-by-side store), 3 not loaded.
#include <windows.h>

#include <cwchar>
#include <string>

#include "GdiPlus.h"
#include "SystemLibrary.h"

namespace {

std::wstring FolderOf(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L'\\'));
    return folder;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring how = argc > 1 ? argv[1] : L"";
    HMODULE module = nullptr;
    if (how == L"plain") {
        module = ::LoadLibraryW(L"uxtheme.dll");
    } else if (how == L"restricted") {
        // As the program starts: later plain loads, like those the system makes, follow the rule.
        RestrictDllSearchToSystemFolder();
        module = ::LoadLibraryW(L"uxtheme.dll");
    } else if (how == L"system") {
        module = LoadSystemLibrary(L"uxtheme.dll");
    } else if (how == L"system-without-search-flags") {
        // As on Windows 7 without KB2533623, which refuses the LOAD_LIBRARY_SEARCH_* flags.
        g_loadLibraryEx = [](LPCWSTR name, HANDLE file, DWORD flags) WINAPI -> HMODULE {
            if (flags & 0xFF00) {
                ::SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            return ::LoadLibraryExW(name, file, flags);
        };
        module = LoadSystemLibrary(L"uxtheme.dll");
    } else if (how == L"plain-gdiplus") {
        module = ::LoadLibraryW(L"gdiplus.dll");
    } else if (how == L"gdiplus-side-by-side" || how == L"gdiplus-nowhere") {
        // As on a Windows whose system folder holds no gdiplus.dll: only its side-by-side store
        // has it, and only a manifest that names GDI+ (the program's, resource 2 here) reaches it.
        g_loadLibraryEx = [](LPCWSTR name, HANDLE file, DWORD flags) WINAPI -> HMODULE {
            if ((flags & LOAD_LIBRARY_SEARCH_SYSTEM32) || std::wcschr(name, L'\\')) {
                ::SetLastError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
            return ::LoadLibraryExW(name, file, flags);
        };
        ACTCTXW context{};
        context.cbSize = sizeof(context);
        context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.hModule = ::GetModuleHandleW(nullptr);
        context.lpResourceName = MAKEINTRESOURCEW(2);
        ULONG_PTR cookie = 0;
        if (how == L"gdiplus-side-by-side") {
            const HANDLE created = ::CreateActCtxW(&context);
            if (created == INVALID_HANDLE_VALUE || !::ActivateActCtx(created, &cookie)) return 4;
        }
        module = gp::LoadGdiPlus() ? gp::GdiPlusModule() : nullptr;
    } else if (how == L"gdiplus") {
        // As the program starts GDI+.
        module = gp::LoadGdiPlus() ? gp::GdiPlusModule() : nullptr;
    }
    if (!module) return 3;

    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring from = FolderOf(module);
    if (::lstrcmpiW(from.c_str(), system) == 0) return 0;
    if (::lstrcmpiW(from.c_str(), FolderOf(nullptr).c_str()) == 0) return 1;
    return 2;
}
