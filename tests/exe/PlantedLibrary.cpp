// Stands in for a DLL that someone put beside a downloaded program under a system DLL's name.
// Loading it leaves a mark: a file named after it plus ".loaded", beside it.
#include <windows.h>

namespace {

void LeaveMark(HINSTANCE self)
{
    wchar_t path[MAX_PATH + 16] = {};
    const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    lstrcatW(path, L".loaded");
    HANDLE mark = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) ::CloseHandle(mark);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) LeaveMark(self);
    return TRUE;
}

// The one export the program's edit asks for (as uxtheme).
extern "C" __declspec(dllexport) HRESULT WINAPI SetWindowTheme(HWND, LPCWSTR, LPCWSTR)
{
    return S_OK;
}

// The first function the program calls (as gdiplus); it fails, as a broken copy would.
extern "C" __declspec(dllexport) int WINAPI GdiplusStartup(ULONG_PTR*, const void*, void*)
{
    return 1; // GenericError
}
