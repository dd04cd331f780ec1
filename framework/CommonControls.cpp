#include "CommonControls.h"

#include "SystemLibrary.h"

namespace comctl {

namespace {

// The export of the loaded comctl32, looked up once per function.
template <typename Function>
Function Find(const char* name)
{
    const HMODULE module = Module();
    const FARPROC address = module ? ::GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

#define VARNELLE_COMCTL32(name) Find<decltype(&::name)>(#name)

} // namespace

HMODULE Module()
{
    static const HMODULE module = LoadSideBySideLibrary(L"comctl32.dll");
    return module;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls)
{
    static const auto function = VARNELLE_COMCTL32(InitCommonControlsEx);
    if (!function) return FALSE;
    return function(controls);
}

HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* button, int* radioButton, BOOL* verification)
{
    static const auto function = VARNELLE_COMCTL32(TaskDialogIndirect);
    if (!function) return E_NOTIMPL;
    return function(config, button, radioButton, verification);
}

HRESULT LoadIconWithScaleDown(HINSTANCE instance, PCWSTR name, int cx, int cy, HICON* icon)
{
    static const auto function = VARNELLE_COMCTL32(LoadIconWithScaleDown);
    if (!function) return E_NOTIMPL;
    return function(instance, name, cx, cy, icon);
}

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData)
{
    static const auto function = VARNELLE_COMCTL32(SetWindowSubclass);
    if (!function) return FALSE;
    return function(hwnd, proc, id, refData);
}

BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData)
{
    static const auto function = VARNELLE_COMCTL32(GetWindowSubclass);
    if (!function) return FALSE;
    return function(hwnd, proc, id, refData);
}

BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id)
{
    static const auto function = VARNELLE_COMCTL32(RemoveWindowSubclass);
    if (!function) return FALSE;
    return function(hwnd, proc, id);
}

LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    static const auto function = VARNELLE_COMCTL32(DefSubclassProc);
    if (!function) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    return function(hwnd, msg, wParam, lParam);
}

} // namespace comctl
