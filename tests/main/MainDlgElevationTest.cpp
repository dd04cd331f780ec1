// The retry as administrator, through the dialog, for what Wine cannot make happen: a process that
// is not elevated, a standard user with UAC on or off, a declined prompt, a copy that cannot start
// or ends without a report, a report forged by another process, a drive letter that the elevated
// session does not have. The real copy, the real box and a real refusal run in e2e_elevation.
#include "MainDlgFixture.h"

#include <aclapi.h>

#include <thread>

#include "ElevatedReplace.h"
#include "FileSystem.h"
#include "SystemError.h"
#include "TestSupport.h"

using namespace maintest;

namespace {

const wchar_t kNoReport[] = L"替换失败：以管理员身份运行的程序没有报告结果。";

enum class Copy {
    None,       // the launch fails with the case's code
    NoReport,   // a real process starts and ends without a word
    Forged,     // a real process starts; another one reports success on the channel meanwhile
};

// This process's token, as the rights seam tells it.
enum class Token {
    Elevated,          // an administrator's full token
    Limited,           // the limited token of an administrator under UAC
    StandardUacOn,     // a standard user; UAC asks for an administrator's password
    StandardUacOff,    // a standard user without UAC: "runas" gives the same rights
    AdministratorNoUac // an administrator's only token, UAC off
};

struct Case {
    const char* name;
    uint32_t refusal;  // the code the replacement fails with
    Token token;
    bool retry;        // the player's answer to the offer
    Copy copy;
    uint32_t launchCode;
    const wchar_t* finalPath; // what opening the folder resolves to (null: the real answer)
    int offers;        // offers expected
    int launches;      // copies expected to be started
    bool plainBox;     // a plain error box expected after all
    bool keepsFirst;   // the status keeps the first failure's text
    const wchar_t* status; // else this status text (null: the launch code's text, no advice)
};

// The case the seams serve; the seams are plain functions.
const Case* g_case = nullptr;
int g_offers = 0;
int g_launches = 0;
std::wstring g_offered;
std::wstring g_handed; // the folder the copy was given
std::thread g_forger;
ElevationSeams g_system{};

TokenRights CaseRights()
{
    switch (g_case->token) {
    case Token::Elevated:
        return {TokenElevationTypeFull, true};
    case Token::Limited:
        return {TokenElevationTypeLimited, false};
    case Token::AdministratorNoUac:
        return {TokenElevationTypeDefault, true};
    default:
        return {TokenElevationTypeDefault, false};
    }
}

bool CaseUac()
{
    return g_case->token != Token::StandardUacOff && g_case->token != Token::AdministratorNoUac;
}

uint32_t CaseFinalPath(const std::wstring& folder, std::wstring& path)
{
    if (!g_case->finalPath) return g_system.finalPath(folder, path);
    path = g_case->finalPath;
    return 0;
}

bool Ask(HWND, const std::wstring& message)
{
    ++g_offers;
    g_offered = message;
    return g_case->retry;
}

uint32_t Launch(HWND, const std::wstring& arguments, HANDLE& process)
{
    ++g_launches;
    ElevatedRequest request;
    const std::wstring tail = L" " + arguments;
    EXPECT_TRUE(ParseElevatedArguments(tail.c_str(), request)) << arguments;
    g_handed = request.folder;
    if (g_case->copy == Copy::None) return g_case->launchCode;
    // cmd.exe, which ends as soon as it runs.
    const PROCESS_INFORMATION started = guitest::StartSuspendedCmd(L"/c exit 0");
    if (!started.hProcess) return ::GetLastError();
    process = started.hProcess;
    const HANDLE thread = started.hThread;
    if (g_case->copy == Copy::NoReport) {
        ::ResumeThread(thread);
        ::CloseHandle(thread);
        return 0;
    }
    // This process is not the copy: its success must not count. The copy runs once the forged
    // report has been taken or sent away.
    g_forger = std::thread([channel = request.channel, thread] {
        ReplaceOutcome forged;
        forged.m_succeeded = true;
        forged.m_message = L"替换成功，称号开关配置已恢复。";
        if (const HANDLE pipe = ConnectToChannel(channel)) {
            SendReport(pipe, forged);
            ::CloseHandle(pipe);
        }
        ::ResumeThread(thread);
        ::CloseHandle(thread);
    });
    return 0;
}

// A real process for the copy, handed back only once it has reported and ended: its report waits in
// the pipe before the window listens (the connect finds ERROR_NO_DATA). It ends with g_helperExit.
DWORD g_helperExit = 0;
uint32_t LaunchReportedHelper(HWND, const std::wstring& arguments, HANDLE& process)
{
    ++g_launches;
    ElevatedRequest request;
    const std::wstring tail = L" " + arguments;
    if (!ParseElevatedArguments(tail.c_str(), request)) return ERROR_INVALID_PARAMETER;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe(self);
    exe.resize(exe.find_last_of(L'\\') + 1);
    exe += L"elevated_report_helper.exe";
    std::wstring line = L"\"" + exe + L"\" " + request.channel + L" 1 " + std::to_wstring(g_helperExit);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info))
        return ::GetLastError();
    ::CloseHandle(info.hThread);
    EXPECT_EQ(::WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0) << "the helper did not end";
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, g_helperExit) << "the helper did not report";
    process = info.hProcess;
    return 0;
}

} // namespace

class MainDlgElevation : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        m_saved = g_elevationSeams;
        g_system = g_elevationSeams;
        // A refusal may be tried again after pauses: none are waited for here.
        FileSystem::SetPauseHook([](uint32_t) {});
    }
    void TearDown() override
    {
        g_elevationSeams = m_saved;
        FileSystem::SetHook(nullptr);
        FileSystem::SetPauseHook(nullptr);
        MainDlgTest::TearDown();
    }
    // Types the game folder and clicks 替换; each box that opens meanwhile is pressed OK, its text
    // kept in `boxes`.
    void ReplaceThroughBoxes(CMainDlg& dlg, HWND dialog, const std::wstring& game, std::vector<std::wstring>& boxes)
    {
        std::function<void(HWND)> record = [&](HWND box) {
            boxes.push_back(guitest::MessageBoxText(box));
            guitest::PressOk(box);
            guitest::WhenWindowAppears(L"#32770", record);
        };
        SetFolderText(dlg, game);
        ASSERT_TRUE(Drive(dlg).ReplaceEnabled());
        guitest::WhenWindowAppears(L"#32770", record);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REPLACE, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Drive(dlg).ReplaceButton().GetSafeHwnd()));
        guitest::StopWatching();
    }
    ElevationSeams m_saved{};
};

namespace {

const wchar_t kOfferInstruction[] = L"游戏装在受保护的文件夹里，需要管理员权限才能替换。";

// What the offer hands to TaskDialogIndirect, and its answer.
struct OfferSeen {
    std::wstring instruction, content, button;
    int defaultButton = 0;
    HRESULT result = S_OK;
};
OfferSeen g_offer;

HRESULT RecordTaskDialog(const TASKDIALOGCONFIG* config, int* button, int*, BOOL*)
{
    g_offer.instruction = config->pszMainInstruction ? config->pszMainInstruction : L"";
    g_offer.content = config->pszContent ? config->pszContent : L"";
    g_offer.button = config->cButtons == 1 ? config->pButtons[0].pszButtonText : L"";
    g_offer.defaultButton = config->nDefaultButton;
    if (SUCCEEDED(g_offer.result) && config->cButtons == 1) *button = config->pButtons[0].nButtonID;
    return g_offer.result;
}

} // namespace

// The offer says first why it is there and that its button is the way on, then the outcome's own
// text; where no task dialog can be shown, the plain box says the same in that order.
TEST(MainDlgOffer, SaysWhyFirstThenTheOutcomeWithItsButton)
{
    const auto system = g_showTaskDialog;
    g_showTaskDialog = RecordTaskDialog;
    const std::wstring outcome = L"无法在目标目录创建临时文件：拒绝访问（错误码 5）。";
    g_offer = OfferSeen{};
    EXPECT_TRUE(AskElevatedRetry(nullptr, outcome));
    EXPECT_EQ(g_offer.instruction, kOfferInstruction);
    EXPECT_EQ(g_offer.content, outcome);
    EXPECT_EQ(g_offer.button, L"以管理员身份重试");
    EXPECT_EQ(g_offer.defaultButton, 100);

    g_offer = OfferSeen{};
    g_offer.result = E_FAIL;
    std::wstring shown;
    guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
        shown = guitest::MessageBoxText(box);
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    });
    EXPECT_FALSE(AskElevatedRetry(nullptr, outcome));
    guitest::StopWatching();
    g_showTaskDialog = system;
    EXPECT_EQ(shown, std::wstring(kOfferInstruction) + L"\n\n" + outcome + L"\n\n以管理员身份重试？");
}

TEST_F(MainDlgElevation, OfferRetryAndHandBackByCase)
{
    const Case cases[] = {
        {"an elevated process gets the plain box", ERROR_ACCESS_DENIED, Token::Elevated, true, Copy::None, 0, nullptr,
         0, 0, true, true, nullptr},
        {"another code gets the plain box", ERROR_SHARING_VIOLATION, Token::Limited, true, Copy::None, 0, nullptr, 0,
         0, true, true, nullptr},
        {"the offer closed", ERROR_ACCESS_DENIED, Token::Limited, false, Copy::None, 0, nullptr, 1, 0, false, true,
         nullptr},
        {"1314 is offered too; the prompt declined", ERROR_PRIVILEGE_NOT_HELD, Token::Limited, true, Copy::None,
         ERROR_CANCELLED, nullptr, 1, 1, false, true, nullptr},
        {"the copy cannot start", ERROR_ACCESS_DENIED, Token::Limited, true, Copy::None, ERROR_FILE_NOT_FOUND, nullptr,
         1, 1, true, false, nullptr},
        {"a standard user with UAC on is offered; the retry's refusal advises no administrator", ERROR_ACCESS_DENIED,
         Token::StandardUacOn, true, Copy::None, ERROR_ACCESS_DENIED, nullptr, 1, 1, true, false, nullptr},
        {"a standard user without UAC gets the plain box", ERROR_ACCESS_DENIED, Token::StandardUacOff, true,
         Copy::None, 0, nullptr, 0, 0, true, true, nullptr},
        {"an administrator without UAC gets the plain box", ERROR_ACCESS_DENIED, Token::AdministratorNoUac, true,
         Copy::None, 0, nullptr, 0, 0, true, true, nullptr},
        {"a mapped drive resolves to a share: the plain box", ERROR_ACCESS_DENIED, Token::Limited, true, Copy::None, 0,
         L"\\\\?\\UNC\\server\\games\\穿越火线", 0, 0, true, true, nullptr},
        {"a SUBST letter: the copy gets the folder behind it", ERROR_ACCESS_DENIED, Token::Limited, true, Copy::None,
         ERROR_CANCELLED, L"\\\\?\\C:\\Games\\穿越火线", 1, 1, false, true, nullptr},
        {"the copy ends without a report", ERROR_ACCESS_DENIED, Token::Limited, true, Copy::NoReport, 0, nullptr, 1, 1,
         true, false, kNoReport},
        {"another process forges success", ERROR_ACCESS_DENIED, Token::Limited, true, Copy::Forged, 0, nullptr, 1, 1,
         true, false, kNoReport},
    };
    const std::wstring program = Folder(L"program");
    WriteFile(program + L"\\" + kSourceFile, "new");
    const std::wstring game = MakeGameRoot();
    const std::wstring target = game + L"\\" + kOptionPath + L"\\" + kSourceFile;
    WriteFile(target, "old");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_case = &c;
        g_offers = 0;
        g_launches = 0;
        g_offered.clear();
        g_handed.clear();
        g_elevationSeams = {Launch, CaseRights, CaseUac, Ask, CaseFinalPath};
        FileSystem::SetHook([&c](FileSystem::Operation operation, const std::wstring&, const std::wstring&) {
            return operation == FileSystem::Operation::GetTempFileNameW ? c.refusal : 0U;
        });
        const std::wstring first = ComposeErrorMessage(L"无法在目标目录创建临时文件", c.refusal);
        const std::wstring expected = c.keepsFirst ? first
                                      : c.status   ? c.status
                                                   : WithoutWritableHint(ComposeErrorMessage(L"替换失败", c.launchCode));

        std::vector<std::wstring> boxes;
        RunWithProgram(program, [&](CMainDlg& dlg, HWND dialog) {
            ReplaceThroughBoxes(dlg, dialog, game, boxes);

            EXPECT_EQ(g_offers, c.offers);
            if (c.offers) {
                EXPECT_EQ(g_offered, first);
            }
            EXPECT_EQ(g_launches, c.launches);
            if (c.launches) {
                EXPECT_EQ(g_handed, c.finalPath ? std::wstring(c.finalPath).substr(4) : game);
            }
            EXPECT_EQ(StatusText(dlg), expected);
            EXPECT_EQ(Drive(dlg).Kind(), StatusError);
            EXPECT_EQ(boxes, c.plainBox ? std::vector<std::wstring>{expected} : std::vector<std::wstring>{});
            EXPECT_FALSE(dlg.Busy());
            EXPECT_TRUE(Drive(dlg).FolderBoxEnabled());
            EXPECT_EQ(guitest::WindowText(Drive(dlg).ReplaceButton().GetSafeHwnd()), L"替换");
        });
        if (g_forger.joinable()) g_forger.join();
        EXPECT_EQ(SavedFolder(), L"<none>");
        EXPECT_EQ(ReadFile(target), "old");
        FileSystem::SetHook(nullptr);
    }
    g_case = nullptr;
}

// The launch hook of the close test: the window is asked to close while the copy runs, and the
// copy ends without a report once the window has taken the close.
uint32_t LaunchThenClose(HWND owner, const std::wstring&, HANDLE& process)
{
    ++g_launches;
    const PROCESS_INFORMATION started = guitest::StartSuspendedCmd(L"/c exit 0");
    if (!started.hProcess) return ::GetLastError();
    process = started.hProcess;
    const HANDLE thread = started.hThread;
    ::PostMessageW(owner, WM_SYSCOMMAND, SC_CLOSE, 0);
    for (int i = 0; i < 1000 && !::GetPropW(owner, CMainDlg::kClosingProperty); ++i) ::Sleep(10);
    ::ResumeThread(thread);
    ::CloseHandle(thread);
    return 0;
}

// A close while the elevated copy runs waits for the copy's end, as during a replacement; then the
// failure's box comes while the window still stands, and the window closes with no box left.
TEST_F(MainDlgElevation, CloseDuringTheRetryWaitsForItsEnd)
{
    const Case retry{"the window closed during the retry", ERROR_ACCESS_DENIED, Token::Limited, true, Copy::NoReport, 0,
                     nullptr, 1, 1, true, false, kNoReport};
    g_case = &retry;
    g_offers = 0;
    g_launches = 0;
    g_elevationSeams = {LaunchThenClose, CaseRights, CaseUac, Ask, CaseFinalPath};
    FileSystem::SetHook([](FileSystem::Operation operation, const std::wstring&, const std::wstring&) {
        return operation == FileSystem::Operation::GetTempFileNameW ? static_cast<uint32_t>(ERROR_ACCESS_DENIED)
                                                                     : 0U;
    });
    const std::wstring program = Folder(L"program");
    WriteFile(program + L"\\" + kSourceFile, "new");
    const std::wstring game = MakeGameRoot();

    CMainDlg dlg;
    m_app.m_pMainWnd = &dlg;
    std::vector<std::wstring> boxes;
    bool stoodAtTheBox = false;
    HWND window = nullptr;
    const INT_PTR result = guitest::RunModalThenLoop(
        dlg,
        [&](HWND dialog) {
            window = dialog;
            Drive(dlg).SetProgramFolder(program);
            SetFolderText(dlg, game);
            ASSERT_TRUE(Drive(dlg).ReplaceEnabled());
            guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
                stoodAtTheBox = ::IsWindowVisible(dialog) && ::GetPropW(dialog, CMainDlg::kClosingProperty);
                boxes.push_back(guitest::MessageBoxText(box));
                guitest::PressOk(box);
            });
            ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REPLACE, BN_CLICKED),
                           reinterpret_cast<LPARAM>(Drive(dlg).ReplaceButton().GetSafeHwnd()));
            guitest::StopWatching();
            EXPECT_FALSE(dlg.Busy());
        },
        2000);
    m_app.m_pMainWnd = nullptr;
    g_case = nullptr;

    EXPECT_EQ(result, IDCANCEL) << "the close asked for during the retry was lost";
    EXPECT_EQ(g_offers, 1);
    EXPECT_EQ(g_launches, 1);
    EXPECT_EQ(boxes, std::vector<std::wstring>{kNoReport});
    EXPECT_TRUE(stoodAtTheBox) << "the window closed before the retry's outcome";
    EXPECT_FALSE(::IsWindow(window));
    int visible = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM count) {
            if (::IsWindowVisible(hwnd)) ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&visible));
    EXPECT_EQ(visible, 0) << "a window or box was left";
    EXPECT_EQ(SavedFolder(), L"<none>");
}

// The copy reported and ended before the window listened: its report counts, a success only from a
// copy that also ended as one that replaced the file.
TEST_F(MainDlgElevation, ReportOfACopyGoneBeforeTheWindowListens)
{
    const std::wstring program = Folder(L"program");
    WriteFile(program + L"\\" + kSourceFile, "new");
    const std::wstring game = MakeGameRoot();
    for (const DWORD exit : {DWORD{0}, DWORD{1}}) {
        SCOPED_TRACE(exit ? "success reported, ended with 1" : "success reported, ended with 0");
        ClearProfile();
        g_helperExit = exit;
        g_launches = 0;
        g_elevationSeams = {LaunchReportedHelper, [] { return TokenRights{TokenElevationTypeLimited, false}; },
                            [] { return true; }, [](HWND, const std::wstring&) { return true; }, g_system.finalPath};
        FileSystem::SetHook([](FileSystem::Operation operation, const std::wstring&, const std::wstring&) {
            return operation == FileSystem::Operation::GetTempFileNameW ? uint32_t{ERROR_ACCESS_DENIED} : 0U;
        });
        std::vector<std::wstring> boxes;
        RunWithProgram(program, [&](CMainDlg& dlg, HWND dialog) {
            ReplaceThroughBoxes(dlg, dialog, game, boxes);
            EXPECT_EQ(g_launches, 1);
            if (exit == 0) {
                EXPECT_EQ(Drive(dlg).Kind(), StatusSuccess);
            } else {
                EXPECT_EQ(Drive(dlg).Kind(), StatusError);
                EXPECT_EQ(StatusText(dlg), kNoReport);
            }
        });
        EXPECT_EQ(SavedFolder(), exit == 0 ? game : L"<none>");
        FileSystem::SetHook(nullptr);
    }
}

TEST(ElevatedCommandLine, OnlyTheSwitchAChannelAndOneFolderAreAccepted)
{
    const std::wstring channel = L"0123456789abcdef0123456789abcdef";
    // Folders that need quoting come back unchanged.
    for (const std::wstring folder : {L"D:\\Games\\穿越火线", L"C:\\Program Files (x86)\\腾讯游戏\\穿越火线\\",
                                      L"D:\\a \"quoted\" name\\\\", L"\\\\server\\share\\game"}) {
        const std::wstring tail = L"  " + ElevatedArguments({channel, folder}) + L" ";
        ElevatedRequest request;
        ASSERT_TRUE(ParseElevatedArguments(tail.c_str(), request)) << tail;
        EXPECT_EQ(request.channel, channel);
        EXPECT_EQ(request.folder, folder);
        EXPECT_TRUE(IsElevatedCommandLine(tail.c_str()));
    }
    const wchar_t* const malformed[] = {
        L"--elevated-replace",
        L"--elevated-replace 0123456789abcdef0123456789abcdef",
        L"--elevated-replace 0123456789abcdef0123456789abcde \"D:\\Game\"",
        L"--elevated-replace 0123456789ABCDEF0123456789ABCDEF \"D:\\Game\"",
        L"--elevated-replace 0123456789abcdef0123456789abcdeg \"D:\\Game\"",
        L"--elevated-replace 0123456789abcdef0123456789abcdef \"\"",
        L"--elevated-replace 0123456789abcdef0123456789abcdef D:\\Game more",
        L"--elevated-replacement 0123456789abcdef0123456789abcdef D:\\Game",
        L"--Elevated-Replace 0123456789abcdef0123456789abcdef D:\\Game",
    };
    for (const wchar_t* tail : malformed) {
        ElevatedRequest request;
        EXPECT_FALSE(ParseElevatedArguments(tail, request)) << tail;
    }
    EXPECT_FALSE(IsElevatedCommandLine(L"--elevated-replacement x y"));
    EXPECT_FALSE(IsElevatedCommandLine(L"--preview-success"));
    EXPECT_FALSE(IsElevatedCommandLine(nullptr));
}

namespace {

int g_resolved = 0;
uint32_t CountedFinalPath(const std::wstring& folder, std::wstring& path)
{
    ++g_resolved;
    return g_system.finalPath(folder, path);
}

} // namespace

// The folder the copy gets is the one the window's folder leads to, on a fixed drive; a share,
// and a letter that is no fixed drive, are not even opened.
TEST(ElevatedFolder, TheCopyGetsTheFinalPathOnAFixedDrive)
{
    const ElevationSeams saved = g_elevationSeams;
    g_system = saved;
    g_elevationSeams.finalPath = CountedFinalPath;
    const ScratchFolder scratch;
    const std::wstring& root = scratch.Path();
    const std::wstring game = root + L"\\穿越火线";
    ::CreateDirectoryW(game.c_str(), nullptr);
    // A link to the game, as a folder moved to another drive leaves behind.
    const std::wstring link = root + L"\\link";
    const MadeLink linked(link, game);
    ASSERT_TRUE(linked.Ok());
    std::wstring notFixed = L"?:\\Game";
    for (wchar_t letter = L'B'; letter <= L'Y' && notFixed[0] == L'?'; ++letter) {
        const wchar_t drive[] = {letter, L':', L'\\', L'\0'};
        if (::GetDriveTypeW(drive) != DRIVE_FIXED) notFixed[0] = letter;
    }
    const struct {
        std::wstring folder;
        bool handed;          // a folder is handed over
        std::wstring expected; // which
        int opened;           // the folder was opened to resolve it
    } cases[] = {
        {game, true, game, 1},
        {root + L"\\.\\穿越火线\\", true, game, 1},
        {link, true, game, 1},
        {L"\\\\server\\share\\穿越火线", false, L"", 0},
        {notFixed, false, L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        g_resolved = 0;
        std::wstring handed;
        EXPECT_EQ(FolderForElevatedCopy(c.folder, handed) == 0, c.handed);
        EXPECT_EQ(handed, c.expected);
        EXPECT_EQ(g_resolved, c.opened);
    }
    g_elevationSeams = saved;
}

namespace {

bool Granted(PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD access)
{
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ::MapGenericMask(&access, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof(privileges);
    DWORD granted = 0;
    BOOL status = FALSE;
    EXPECT_TRUE(::AccessCheck(descriptor, token, access, &mapping, &privileges, &privilegesSize, &granted, &status))
        << ::GetLastError();
    return status != FALSE;
}

} // namespace

// The pipe as the system holds it, judged by the system's own access check: an elevated process
// may write to it, a process of the player's without an administrator's rights may not.
TEST(ReportPipe, OnlySystemAndAdministratorsMayWriteToIt)
{
    const HANDLE pipe = CreateReportPipe(L"00112233445566778899aabbccddeeff");
    ASSERT_NE(pipe, nullptr) << ::GetLastError();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(::GetSecurityInfo(pipe, SE_KERNEL_OBJECT,
                                OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "no access list: everyone may write";

    // Wine gives every process an administrator's full token; the same token with the
    // Administrators only to deny stands for the player's limited one.
    HANDLE process = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process));
    HANDLE full = nullptr;
    ASSERT_TRUE(::DuplicateToken(process, SecurityIdentification, &full));
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD adminsSize = sizeof(admins);
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &adminsSize));
    SID_AND_ATTRIBUTES denied{admins, 0};
    HANDLE restricted = nullptr;
    ASSERT_TRUE(::CreateRestrictedToken(process, 0, 1, &denied, 0, nullptr, 0, nullptr, &restricted));
    HANDLE limited = nullptr;
    ASSERT_TRUE(::DuplicateToken(restricted, SecurityIdentification, &limited));

    EXPECT_TRUE(Granted(descriptor, full, GENERIC_WRITE));
    EXPECT_FALSE(Granted(descriptor, limited, FILE_WRITE_DATA));
    EXPECT_FALSE(Granted(descriptor, limited, FILE_CREATE_PIPE_INSTANCE));
    // An owner may read and rewrite an access list unless an OWNER RIGHTS entry says otherwise.
    // Wine's check ignores that entry, so it is read here as Windows would apply it.
    BYTE ownerRights[SECURITY_MAX_SID_SIZE];
    DWORD ownerRightsSize = sizeof(ownerRights);
    ASSERT_TRUE(::CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, ownerRights, &ownerRightsSize));
    ACCESS_MASK ownerMask = 0xFFFFFFFF;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            ::EqualSid(const_cast<DWORD*>(&allowed->SidStart), ownerRights))
            ownerMask = allowed->Mask;
    }
    EXPECT_EQ(ownerMask, static_cast<ACCESS_MASK>(READ_CONTROL));

    for (HANDLE h : {process, full, restricted, limited}) ::CloseHandle(h);
    ::LocalFree(descriptor);
    ::CloseHandle(pipe);
}
