#pragma once

#include "Wnd.h"

// A modal dialog built from a dialog-template resource, with its own modal loop: each message is
// offered to PreTranslateMessage from its window up to the dialog, then to IsDialogMessage.
class CDialog : public CWnd {
public:
    CDialog(UINT templateId, CWnd* parent);

    // IDOK, IDCANCEL or the EndDialog value; -1 when the window cannot be created.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    // Replaces CreateDialogIndirectParamW, so tests can make dialog creation fail.
    using CreateHook = HWND(WINAPI*)(HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM);
    static CreateHook s_createDialog;

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Handles this thread's messages as the modal loop does until `object` is signalled, so the
    // windows keep answering while a worker runs. A WM_QUIT met meanwhile is posted again after.
    void RunMessagesUntil(HANDLE object);

    UINT m_templateId;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool PreTranslateChain(MSG* msg);

    INT_PTR m_modalResult = -1;
    bool m_endModal = false;
};

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;
};
