#include "Dialog.h"

#include "App.h"
#include "MessageLoop.h"

CDialog::CreateHook CDialog::s_createDialog = ::CreateDialogIndirectParamW;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal()
{
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(m_templateId), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    HGLOBAL loaded = found ? ::LoadResource(instance, found) : nullptr;
    const auto* dialogTemplate = loaded ? static_cast<LPCDLGTEMPLATEW>(::LockResource(loaded)) : nullptr;
    if (!dialogTemplate) return -1;

    HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
    m_modalResult = -1;
    m_endModal = false;

    // The owner is disabled before the dialog exists, so it cannot be reached while the dialog
    // initialises either.
    const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled) ::EnableWindow(owner, FALSE);

    HWND hwnd = s_createDialog(instance, dialogTemplate, owner, DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) {
        if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
        return -1;
    }

    if (!m_endModal) ::ShowWindow(hwnd, SW_SHOWNORMAL);

    const bool quit = RunMessageLoop(
        nullptr, [this] { return m_endModal; },
        [this, hwnd](MSG& msg) { return PreTranslateChain(&msg) || ::IsDialogMessageW(hwnd, &msg); });
    // A WM_QUIT ends the dialog as a cancel; it is left for the loop outside this one.
    if (quit && m_modalResult == -1) m_modalResult = IDCANCEL;

    // Re-enable the owner before the dialog goes, or Windows activates some other window.
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    if (owner && ::GetActiveWindow() == hwnd) ::SetActiveWindow(owner);
    ::DestroyWindow(hwnd);
    m_hWnd = nullptr;
    return m_modalResult;
}

void CDialog::EndDialog(int result)
{
    m_modalResult = result;
    m_endModal = true;
    // Wake the modal loop if it is waiting in GetMessage.
    if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

void CDialog::RunMessagesUntil(HANDLE object)
{
    RunMessageLoop(object, nullptr, [this](MSG& msg) {
        return PreTranslateChain(&msg) || (m_hWnd && ::IsDialogMessageW(m_hWnd, &msg));
    });
}

bool CDialog::PreTranslateChain(MSG* msg)
{
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return false;
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
        CWnd* wnd = FromHandle(hwnd);
        if (wnd && wnd->PreTranslateMessage(msg)) return true;
        if (hwnd == m_hWnd) break;
    }
    return false;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return 0;
        case IDCANCEL:
            OnCancel();
            return 0;
        default:
            break;
        }
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_INITDIALOG) return FALSE;
    auto* self = reinterpret_cast<CDialog*>(lParam);
    // From here on every message reaches the object through its subclass, in front of the
    // dialog manager.
    self->Attach(hwnd);
    BOOL focusDefault = TRUE;
    try {
        focusDefault = self->OnInitDialog();
    } catch (...) {
        self->EndDialog(-1);
        ::PostQuitMessage(3);
    }
    return focusDefault;
}
