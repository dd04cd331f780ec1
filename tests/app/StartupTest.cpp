#include "VarnelleApp.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "GameScene.h"
#include "GuiTest.h"
#include "MainDlg.h"
#include "OneCopy.h"
#include "SuccessDlg.h"

namespace {

TEST(CommandLine, OnlyTheTrimmedSwitchSelectsPreview)
{
    const struct {
        const wchar_t* tail;
        bool preview;
    } cases[] = {
        {L"--preview-success", true},
        {L"  --preview-success  ", true},
        {L"\t--preview-success\t", true},
        {L"\r\n--preview-success\n\v\f", true},
        {L"--Preview-Success", false},
        {L"--preview-success now", false},
        {L"--preview-success --preview-success", false},
        {L"/preview-success", false},
        {L"\"--preview-success\"", false},
        {L"-- preview-success", false},
        {L"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tail ? c.tail : L"(null)"));
        EXPECT_EQ(IsPreviewCommandLine(c.tail), c.preview);
    }
}

// Restores the real start-up services and dialog creation after each test.
class Startup : public testing::Test {
protected:
    void TearDown() override
    {
        g_startupServices = saved;
        CDialog::s_createDialog = savedCreate;
        OneCopy::s_createMutex = savedCreateMutex;
        CMainDlg::s_changeMessageFilter = savedFilter;
    }
    StartupServices saved = g_startupServices;
    CDialog::CreateHook savedCreate = CDialog::s_createDialog;
    decltype(OneCopy::s_createMutex) savedCreateMutex = OneCopy::s_createMutex;
    decltype(CMainDlg::s_changeMessageFilter) savedFilter = CMainDlg::s_changeMessageFilter;
};

int g_gdiplusStarts = 0;
gp::Status WINAPI CountingGdiplusStartup(ULONG_PTR* token, const gp::GdiplusStartupInput* input,
                                         gp::GdiplusStartupOutput* output)
{
    ++g_gdiplusStarts;
    return gp::GdiplusStartup(token, input, output);
}

// Runs InitInstance with the given command line; every message box that appears is read and
// closed; the one dialog, if it appears, is handed to onDialog and then cancelled.
struct StartupRun {
    BOOL result = TRUE;
    std::wstring boxText;
    std::wstring boxCaption;
    bool boxHadOwner = false;
    int dialogs = 0;
};

StartupRun RunStartup(const wchar_t* commandLine, const std::function<void(HWND, CVarnelleApp&)>& onDialog = {})
{
    StartupRun run;
    CVarnelleApp app;
    std::wstring line = commandLine;
    app.m_lpCmdLine = &line[0];
    std::function<void(HWND)> watch = [&](HWND window) {
        if (::GetDlgItem(window, 0xFFFF)) { // a message box
            run.boxText = guitest::MessageBoxText(window);
            run.boxCaption = guitest::WindowText(window);
            run.boxHadOwner = ::GetWindow(window, GW_OWNER) != nullptr;
            guitest::PressOk(window);
            return;
        }
        ++run.dialogs;
        if (onDialog) onDialog(window, app);
        guitest::WhenWindowAppears(L"#32770", watch);
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    guitest::WhenWindowAppears(L"#32770", watch);
    run.result = app.InitInstance();
    // A start that showed no window leaves the watch behind, pointing into this frame.
    guitest::StopWatching();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    return run;
}

const wchar_t* AppTitle()
{
    static std::wstring title = [] {
        wchar_t path[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring name = path;
        name = name.substr(name.find_last_of(L'\\') + 1);
        return name.substr(0, name.find_last_of(L'.'));
    }();
    return title.c_str();
}

TEST_F(Startup, FailuresShowTheirErrorBoxAndNoDialog)
{
    const struct {
        const char* name;
        void (*inject)();
        const wchar_t* commandLine;
        const wchar_t* text;
        int gdiplusStarts;
    } cases[] = {
        {"OLE", [] { g_startupServices.oleInit = [] { return FALSE; }; }, L"", L"无法初始化目录选择组件。请重试。", 0},
        {"GDI+ missing from the system folder", [] { g_startupServices.loadGdiplus = [] { return false; }; }, L"",
         L"无法初始化界面绘制组件。请重试。", 0},
        {"GDI+",
         [] {
             g_startupServices.gdiplusStartup = [](ULONG_PTR*, const gp::GdiplusStartupInput*,
                                                   gp::GdiplusStartupOutput*) WINAPI {
                 ++g_gdiplusStarts;
                 return gp::GenericError;
             };
         },
         L"", L"无法初始化界面绘制组件。请重试。", 1},
        {"main dialog",
         [] {
             CDialog::s_createDialog = [](HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM)
                                           WINAPI -> HWND { return nullptr; };
         },
         L"", L"无法创建程序窗口。", 1},
        {"completion dialog",
         [] {
             CDialog::s_createDialog = [](HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM)
                                           WINAPI -> HWND { return nullptr; };
         },
         L" --preview-success ", L"无法创建完成提示窗口。", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_startupServices = saved;
        g_startupServices.gdiplusStartup = CountingGdiplusStartup;
        CDialog::s_createDialog = savedCreate;
        c.inject();
        g_gdiplusStarts = 0;

        const StartupRun run = RunStartup(c.commandLine);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.boxText, c.text);
        EXPECT_EQ(run.boxCaption, AppTitle());
        EXPECT_FALSE(run.boxHadOwner);
        EXPECT_EQ(run.dialogs, 0);
        EXPECT_EQ(g_gdiplusStarts, c.gdiplusStarts);
    }
}

bool ProfileKeyExists()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

TEST_F(Startup, PreviewShowsOnlyTheCompletionDialogAndTouchesNoProfile)
{
    ClearProfile();
    const StartupRun run = RunStartup(L"\t--preview-success\r\n", [](HWND dialog, CVarnelleApp& app) {
        EXPECT_EQ(guitest::WindowText(dialog), L"替换完成");
        EXPECT_EQ(::GetWindow(dialog, GW_OWNER), nullptr);
        ASSERT_NE(app.m_pMainWnd, nullptr);
        EXPECT_EQ(app.m_pMainWnd->GetSafeHwnd(), dialog);
        EXPECT_STREQ(app.m_pszRegistryKey, L"Qorvath");
        EXPECT_STREQ(app.m_pszProfileName, L"Varnelle");
    });
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_TRUE(run.boxText.empty());
    EXPECT_FALSE(ProfileKeyExists());
}

TEST_F(Startup, AnyOtherCommandLineRunsTheMainDialog)
{
    for (const wchar_t* line : {L"", L"--Preview-Success", L"\"--preview-success\""}) {
        SCOPED_TRACE(testing::Message() << line);
        const StartupRun run = RunStartup(line, [](HWND dialog, CVarnelleApp& app) {
            EXPECT_EQ(guitest::WindowText(dialog), L"Varnelle - Qorvath");
            EXPECT_NE(dynamic_cast<CMainDlg*>(app.m_pMainWnd), nullptr);
        });
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.dialogs, 1);
        EXPECT_TRUE(run.boxText.empty());
    }
}

} // namespace

namespace {

// An empty card reader or CD drive must answer the program's file questions with a code, not
// with the system's "no disk" box; modes the process had already stay.
TEST_F(Startup, TurnsCriticalErrorBoxesOffForTheProcess)
{
    const UINT before = ::SetErrorMode(SEM_NOGPFAULTERRORBOX);
    const StartupRun run = RunStartup(L"");
    const UINT mode = ::GetErrorMode();
    ::SetErrorMode(before);
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_EQ(mode, UINT(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
}

} // namespace

namespace {

// comctl32 is loaded at run time, and the manifest's dependency still makes it version 6 from the
// side-by-side store: the folder box's cue banner and the retry's task dialog need it.
TEST_F(Startup, LoadsCommonControlsSixFromTheSideBySideStore)
{
    const StartupRun run = RunStartup(L"", [](HWND dialog, CVarnelleApp&) {
        wchar_t cue[64] = {};
        EXPECT_TRUE(::SendDlgItemMessageW(dialog, 1002, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64));
        EXPECT_STRNE(cue, L"");
    });
    EXPECT_EQ(run.dialogs, 1);
    const HMODULE module = comctl::Module();
    ASSERT_NE(module, nullptr);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring lower = path;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(lower.find(L"\\winsxs\\"), std::wstring::npos) << path;
}

} // namespace

namespace {

// An elevated window's lock, seen from a limited start, refuses access (as does another account's);
// once that window's process has ended the name is free. Windows labels such a mutex with the
// window's integrity level, which Wine cannot, so the refusal comes from the seam.
int g_refusals = 0;
HANDLE WINAPI RefusingCreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL owner, LPCWSTR name)
{
    if (g_refusals > 0) {
        --g_refusals;
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return ::CreateMutexW(attributes, owner, name);
}

TEST_F(Startup, ARefusedLockIsAskedForAgainWhileTheStartWaits)
{
    const struct {
        const char* name;
        int refusals;
        int dialogs;
    } cases[] = {
        {"the refusing copy ends a moment after the start", 3, 1},
        // Refused to the end: no window, and never one beside a copy that holds the lock.
        {"the refusing copy stays", 1000, 0},
    };
    OneCopy::s_createMutex = RefusingCreateMutex;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_refusals = c.refusals;
        const StartupRun run = RunStartup(L"");
        EXPECT_EQ(run.dialogs, c.dialogs);
        EXPECT_TRUE(run.boxText.empty());
    }
    // Refusals left over would keep the next test's start from its window.
    OneCopy::s_createMutex = ::CreateMutexW;
    g_refusals = 0;
}

struct FilterCall {
    HWND window;
    UINT msg;
    DWORD action;
};
std::vector<FilterCall> g_filterCalls;
int g_restoreMessages = 0;

LRESULT CALLBACK CountRestoreMessages(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (msg == CMainDlg::RestoreMessage()) ++g_restoreMessages;
    return comctl::DefSubclassProc(hwnd, msg, wParam, lParam);
}

// UIPI keeps a limited start's ShowWindow and SetForegroundWindow from an elevated window. The
// window lets its restore message through the filter and, on it, comes back by itself with the
// popup it had in front. Wine has no UIPI (its filter function is a stub): the filter call and
// the message are checked here, the start posting it as one from a lower level.
TEST_F(Startup, AWindowAboveTheStartComesBackOnItsRestoreMessage)
{
    g_filterCalls.clear();
    CMainDlg::s_changeMessageFilter = [](HWND window, UINT msg, DWORD action, PCHANGEFILTERSTRUCT) WINAPI -> BOOL {
        g_filterCalls.push_back({window, msg, action});
        return TRUE;
    };
    const StartupRun run = RunStartup(L"", [](HWND dialog, CVarnelleApp&) {
        ASSERT_NE(CMainDlg::RestoreMessage(), 0U);
        ASSERT_EQ(g_filterCalls.size(), 1U);
        EXPECT_EQ(g_filterCalls[0].window, dialog);
        EXPECT_EQ(g_filterCalls[0].msg, CMainDlg::RestoreMessage());
        EXPECT_EQ(g_filterCalls[0].action, DWORD(MSGFLT_ALLOW));

        const HWND popup = ::CreateWindowExW(0, L"STATIC", L"popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 200,
                                             100, dialog, nullptr, nullptr, nullptr);
        ASSERT_NE(popup, nullptr);
        ::SetForegroundWindow(popup);
        guitest::Pump(100);
        ::ShowWindow(dialog, SW_MINIMIZE);
        EXPECT_TRUE(guitest::PumpUntil([&] { return ::IsIconic(dialog) != FALSE; }));
        g_restoreMessages = 0;
        comctl::SetWindowSubclass(dialog, CountRestoreMessages, 1, 0);

        ShowRunningCopy(dialog, true);
        EXPECT_TRUE(guitest::PumpUntil([&] { return !::IsIconic(dialog) && ::GetForegroundWindow() == popup; }));
        EXPECT_EQ(g_restoreMessages, 1);
        EXPECT_FALSE(::IsIconic(dialog));
        EXPECT_EQ(::GetForegroundWindow(), popup);
        comctl::RemoveWindowSubclass(dialog, CountRestoreMessages, 1);
        ::DestroyWindow(popup);
    });
    EXPECT_EQ(run.dialogs, 1);
}

} // namespace
