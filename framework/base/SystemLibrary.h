#pragma once

#include <windows.h>

// Windows searches the program's own folder first for any DLL that is not one of its KnownDLLs, so
// a DLL planted beside a downloaded program would be loaded. DLLs outside that list are loaded
// here, from the system folder only.

// Makes every later load of the process, the system's own on its behalf included, search the
// system folder only. Called first thing at start-up. Windows 7 without KB2533623 cannot: there the
// current folder leaves the search instead, and the result is false.
bool RestrictDllSearchToSystemFolder();

// The named DLL from the system folder, never from the program's folder or the current one; null
// when it is missing or does not load. Also the way to reach functions newer than Windows 7.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

// True while the active activation context (the manifest's) redirects the named DLL to the
// side-by-side store: then its plain name is loaded from there, before any search.
bool RedirectedSideBySide(const wchar_t* fileName);

// The named DLL from the side-by-side store where the manifest redirects it (comctl32 6), else from
// the system folder; null when it does not load.
HMODULE LoadSideBySideLibrary(const wchar_t* fileName);

// An export of a DLL loaded with LoadSystemLibrary (which stays loaded); null when either is missing.
template <typename Function>
Function SystemFunction(const wchar_t* fileName, const char* exportName)
{
    HMODULE module = LoadSystemLibrary(fileName);
    FARPROC address = module ? ::GetProcAddress(module, exportName) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

// shell32 is large and only needed once the player browses, drops or opens a link, so the program
// does not import it: its functions are looked up then.
#define SHELL32_FUNCTION(name) SystemFunction<decltype(&::name)>(L"shell32.dll", #name)

// Replaces LoadLibraryExW, so tests can see the loads and make one fail.
using LoadLibraryHook = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
extern LoadLibraryHook g_loadLibraryEx;
// Replaces SetDllDirectoryW, so tests can see the fallback of Windows 7 without KB2533623 (Wine
// keeps the current folder in the search after an empty one).
using SetDllDirectoryHook = BOOL(WINAPI*)(LPCWSTR);
extern SetDllDirectoryHook g_setDllDirectory;
