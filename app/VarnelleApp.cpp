#include "VarnelleApp.h"

#include <commctrl.h>

#include <cstdlib>
#include <optional>

#include "MainDlg.h"
#include "SuccessDlg.h"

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
const wchar_t kMainCaption[] = L"Varnelle - Qorvath";

// Brings the main window of the copy that runs already to the front: its modal box or
// completion dialog when one is up, restored when minimised. That copy may still be starting
// (a double double-click), so its window gets a moment to appear.
void ShowRunningCopy()
{
    HWND window = nullptr;
    for (int i = 0; i < 30 && !window; ++i) {
        window = ::FindWindowW(kDialogClass, kMainCaption);
        if (!window) ::Sleep(100);
    }
    if (!window) return;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // This process was started by the player and may hand the foreground on.
    ::AllowSetForegroundWindow(process);
    // Async: a copy busy for a moment must not hold this one up.
    if (::IsIconic(window)) ::ShowWindowAsync(window, SW_RESTORE);
    const HWND popup = ::GetLastActivePopup(window);
    ::SetForegroundWindow(popup ? popup : window);
}

// The session's one running main window: held from start-up until the main dialog has closed.
class OneCopy {
public:
    OneCopy() : m_mutex(::CreateMutexW(nullptr, FALSE, kOneCopyName))
    {
        // Another user's copy in this session makes the name exist but refuses it to us.
        const DWORD code = ::GetLastError();
        m_another = code == ERROR_ALREADY_EXISTS || (!m_mutex && code == ERROR_ACCESS_DENIED);
    }
    ~OneCopy()
    {
        if (m_mutex) ::CloseHandle(m_mutex);
    }
    OneCopy(const OneCopy&) = delete;
    OneCopy& operator=(const OneCopy&) = delete;

    // True when another copy holds it already.
    bool AnotherRuns() const { return m_another; }

private:
    HANDLE m_mutex;
    bool m_another = false;
};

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

    // A second copy would sweep the first one's temporary file as a leftover mid-replacement.
    // The completion preview touches no file and may run beside it.
    const bool preview = IsPreviewCommandLine(m_lpCmdLine);
    std::optional<OneCopy> oneCopy;
    if (!preview) {
        oneCopy.emplace();
        if (oneCopy->AnotherRuns()) {
            ShowRunningCopy();
            return FALSE;
        }
    }

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);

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
        m_pMainWnd = &dlg;
        if (dlg.DoModal() == -1) AfxMessageBox(L"无法创建程序窗口。", MB_ICONERROR);
    }
    m_pMainWnd = nullptr;

    gp::GdiplusShutdown(gdiplusToken);
    return FALSE;
}
