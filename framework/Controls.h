#pragma once

#include <windows.h>
#include <commctrl.h>

#include "Wnd.h"

class CStatic : public CWnd {
public:
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF)
    {
        return CreateEx(0, L"STATIC", text, style, rect, parent, id);
    }
};

class CButton : public CWnd {
public:
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CreateEx(0, L"BUTTON", text, style, rect, parent, id);
    }
    // Owner-drawn buttons paint here; the parent reflects WM_DRAWITEM to it.
    virtual void DrawItem(DRAWITEMSTRUCT* item) { (void)item; }

protected:
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CreateEx(0, L"EDIT", L"", style, rect, parent, id);
    }
};

class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool identified by the window handle of wnd, covering the whole window.
    BOOL AddTool(CWnd* wnd, const wchar_t* text);
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate); }
    int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};
