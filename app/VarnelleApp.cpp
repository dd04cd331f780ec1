#include "VarnelleApp.h"

#include <cstdlib>
#include <optional>

#include "ElevatedCopy.h"
#include "ElevatedReplace.h"
#include "MainDlg.h"
#include "OneCopy.h"
#include "SuccessDlg.h"
#include "TakeOver.h"

namespace {

// Through the slot as it is when called: LoadGdiPlus fills it.
gp::Status WINAPI StartGdiplus(ULONG_PTR* token, const gp::GdiplusStartupInput* input,
                               gp::GdiplusStartupOutput* output)
{
    return gp::GdiplusStartup(token, input, output);
}

} // namespace

StartupServices g_startupServices = {AfxOleInit, gp::LoadGdiPlus, StartGdiplus};

namespace {

const wchar_t kPreviewSwitch[] = L"--preview-success";

// Per session, as "Local\" names are: one copy per player at the desk.
const wchar_t kOneCopyName[] = L"Local\\Qorvath.Varnelle.OneCopy";
// The main dialog's class and caption, as its template makes them.
const wchar_t kDialogClass[] = L"#32770";
const wchar_t* const kMainCaption = CMainDlg::kCaption;
const wchar_t* const kClosingProperty = CMainDlg::kClosingProperty;
// How long a taken-over copy's lock may take to come free once that copy has ended.
const DWORD kTakeOverLockMs = 2000;

// The lock is held: either that copy's window comes to the front (false), or that copy is
// closing and this one takes the lock once it lets go (true). A copy that is still starting (a
// double double-click) gets a moment to show its window; after a few seconds this one gives up.
// An elevated start takes an idle limited window over instead (true, with that window's text),
// and leaves a window that only looks like ours alone, as if no window had come.
bool WaitForTurn(OneCopy& oneCopy, std::optional<std::wstring>& takenText)
{
    for (int i = 0; i < 50; ++i) {
        // A window that is closing once its replacement ends is not the one to show.
        const HWND window = ::FindWindowW(kDialogClass, kMainCaption);
        if (window && !::GetPropW(window, kClosingProperty)) {
            std::wstring text;
            switch (TakeOverRunningCopy(window, text)) {
            case TakeOver::Done:
                // That copy has ended, so its lock is free unless a third start took it first.
                if (!oneCopy.Take(kTakeOverLockMs)) return false;
                takenText = text;
                return true;
            case TakeOver::Declined:
                ShowRunningCopy(window, RunsAboveThisCopy(window));
                return false;
            case TakeOver::NotOurs:
                break;
            }
        }
        if (oneCopy.Take(100)) return true;
    }
    return false;
}

} // namespace

bool IsPreviewCommandLine(const wchar_t* commandLine)
{
    CString text(commandLine);
    text.Trim();
    return text == CString(kPreviewSwitch);
}

// ActiveX containment and a visual manager would change nothing here: every control is standard or
// owner-drawn, so start-up has neither.
BOOL CVarnelleApp::InitInstance()
{
    // An empty card reader or CD drive answers a file question with an error code, never with
    // the system's "no disk" box.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    // The copy a window started elevated to retry its replacement: no lock, no window, and none
    // of the services a window needs.
    if (IsElevatedCommandLine(m_lpCmdLine)) {
        m_exitCode = RunElevatedCopy(m_lpCmdLine);
        return FALSE;
    }

    // A second copy would sweep the first one's temporary file as a leftover mid-replacement.
    // The completion preview touches no file and may run beside it.
    const bool preview = IsPreviewCommandLine(m_lpCmdLine);
    std::optional<OneCopy> oneCopy;
    std::optional<std::wstring> takenText;
    if (!preview) {
        oneCopy.emplace(kOneCopyName);
        if (!oneCopy->Owned() && !WaitForTurn(*oneCopy, takenText)) return FALSE;
    }

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
    comctl::InitCommonControlsEx(&controls);

    CWinApp::InitInstance();

    if (!g_startupServices.oleInit()) {
        AfxMessageBox(L"无法初始化目录选择组件。请重试。", MB_ICONERROR);
        return FALSE;
    }

    // GDI+ comes from the system folder only; no GDI+ call comes before it has loaded.
    gp::GdiplusStartupInput input;
    ULONG_PTR gdiplusToken = 0;
    if (!g_startupServices.loadGdiplus() ||
        g_startupServices.gdiplusStartup(&gdiplusToken, &input, nullptr) != gp::Ok) {
        AfxMessageBox(L"无法初始化界面绘制组件。请重试。", MB_ICONERROR);
        return FALSE;
    }

    SetRegistryKey(L"Qorvath");
    free(const_cast<wchar_t*>(m_pszProfileName));
    m_pszProfileName = _wcsdup(L"Varnelle");

    // Every dialog object, and so every GDI+ object, is gone before GDI+ shuts down.
    if (preview) {
        CSuccessDlg dlg(nullptr);
        m_pMainWnd = &dlg;
        if (dlg.DoModal() == -1) AfxMessageBox(L"无法创建完成提示窗口。", MB_ICONERROR);
    } else {
        CMainDlg dlg;
        dlg.StartWith(takenText);
        m_pMainWnd = &dlg;
        const INT_PTR result = dlg.DoModal();
        // The window is gone: the next copy may start while this one waits for its workers.
        oneCopy.reset();
        if (result == -1) AfxMessageBox(L"无法创建程序窗口。", MB_ICONERROR);
    }
    m_pMainWnd = nullptr;

    gp::GdiplusShutdown(gdiplusToken);
    return FALSE;
}
