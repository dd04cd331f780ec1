#pragma once

#include <windows.h>
#include <commctrl.h>

// comctl32 is no KnownDLL on Windows 7, so a load-time import would be looked for in the program's
// folder before the program could restrict the search. It is loaded on first use instead, after
// that restriction. The manifest's common-controls dependency redirects the plain name to version 6
// in the side-by-side store before any search; a program without that dependency gets the system
// folder's version 5. Each function answers as the system's would fail when comctl32 lacks it.
namespace comctl {

// The loaded comctl32 (loaded on the first call, then kept); null when it cannot be loaded.
HMODULE Module();

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
// E_NOTIMPL where only version 5 loaded.
HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* button, int* radioButton, BOOL* verification);
HRESULT LoadIconWithScaleDown(HINSTANCE instance, PCWSTR name, int cx, int cy, HICON* icon);
BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData);
BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData);
BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace comctl
