// The retry as administrator, through the dialog, for what Wine cannot make happen: a process that
// is not elevated, a declined prompt, a copy that cannot start or ends without a report, a report
// forged by another process. The real copy, the real box and a real refusal run in e2e_elevation.
#include "MainDlgFixture.h"

#include <thread>

#include "ElevatedRetry.h"
#include "FileSystem.h"
#include "SystemError.h"

using namespace maintest;

namespace {

const wchar_t kNoReport[] = L"替换失败：以管理员身份运行的程序没有报告结果。";

enum class Copy {
    None,       // the launch fails with the case's code
    NoReport,   // a real process starts and ends without a word
    Forged,     // a real process starts; another one reports success on the channel meanwhile
};

struct Case {
    const char* name;
    uint32_t refusal;  // the code the replacement fails with
    bool elevated;     // whether this process has an administrator's rights
    bool retry;        // the player's answer to the offer
    Copy copy;
    uint32_t launchCode;
    int offers;        // offers expected
    int launches;      // copies expected to be started
    bool plainBox;     // a plain error box expected after all
    bool keepsFirst;   // the status keeps the first failure's text
    const wchar_t* status; // else this status text (null: the launch code's text)
};

// The case the launch hook serves; the hooks are plain functions.
const Case* g_case = nullptr;
int g_offers = 0;
int g_launches = 0;
std::wstring g_offered;
std::thread g_forger;

bool NotElevated()
{
    return false;
}
bool Elevated()
{
    return true;
}

bool Ask(HWND, const std::wstring& message)
{
    ++g_offers;
    g_offered = message;
    return g_case->retry;
}

// cmd.exe that ends at once; suspended until `resume` lets it run.
HANDLE StartQuickProcess(HANDLE& thread)
{
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    std::wstring line = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &info))
        return nullptr;
    thread = info.hThread;
    return info.hProcess;
}

uint32_t Launch(HWND, const std::wstring& arguments, HANDLE& process)
{
    ++g_launches;
    if (g_case->copy == Copy::None) return g_case->launchCode;
    ElevatedRequest request;
    const std::wstring tail = L" " + arguments;
    EXPECT_TRUE(ParseElevatedArguments(tail.c_str(), request)) << arguments;
    HANDLE thread = nullptr;
    process = StartQuickProcess(thread);
    if (!process) return ::GetLastError();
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
        SendReport(channel, forged);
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
        ASSERT_TRUE(dlg.m_replaceButton.IsWindowEnabled());
        guitest::WhenWindowAppears(L"#32770", record);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REPLACE, BN_CLICKED),
                       reinterpret_cast<LPARAM>(dlg.m_replaceButton.GetSafeHwnd()));
        guitest::StopWatching();
    }
    ElevationSeams m_saved{};
};

TEST_F(MainDlgElevation, OfferRetryAndHandBackByCase)
{
    const Case cases[] = {
        {"an elevated process gets the plain box", ERROR_ACCESS_DENIED, true, true, Copy::None, 0, 0, 0, true, true,
         nullptr},
        {"another code gets the plain box", ERROR_SHARING_VIOLATION, false, true, Copy::None, 0, 0, 0, true, true,
         nullptr},
        {"the offer closed", ERROR_ACCESS_DENIED, false, false, Copy::None, 0, 1, 0, false, true, nullptr},
        {"1314 is offered too; the prompt declined", ERROR_PRIVILEGE_NOT_HELD, false, true, Copy::None,
         ERROR_CANCELLED, 1, 1, false, true, nullptr},
        {"the copy cannot start", ERROR_ACCESS_DENIED, false, true, Copy::None, ERROR_FILE_NOT_FOUND, 1, 1, true,
         false, nullptr},
        {"the copy ends without a report", ERROR_ACCESS_DENIED, false, true, Copy::NoReport, 0, 1, 1, true, false,
         kNoReport},
        {"another process forges success", ERROR_ACCESS_DENIED, false, true, Copy::Forged, 0, 1, 1, true, false,
         kNoReport},
    };
    const std::wstring program = Folder(L"program");
    WriteFile(program + L"\\" + kSourceFile, "new");
    const std::wstring game = MakeGameRoot();
    const std::wstring target = game + L"\\rez\\UI\\Scripts\\Option\\" + kSourceFile;
    WriteFile(target, "old");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_case = &c;
        g_offers = 0;
        g_launches = 0;
        g_offered.clear();
        g_elevationSeams = {Launch, c.elevated ? Elevated : NotElevated, Ask};
        FileSystem::SetHook([&c](FileSystem::Operation operation, const std::wstring&, const std::wstring&) {
            return operation == FileSystem::Operation::GetTempFileNameW ? c.refusal : 0U;
        });
        const std::wstring first = ComposeErrorMessage(L"无法在目标目录创建临时文件", c.refusal);
        const std::wstring expected =
            c.keepsFirst ? first : c.status ? c.status : ComposeErrorMessage(L"替换失败", c.launchCode);

        std::vector<std::wstring> boxes;
        RunWithProgram(program, [&](CMainDlg& dlg, HWND dialog) {
            ReplaceThroughBoxes(dlg, dialog, game, boxes);

            EXPECT_EQ(g_offers, c.offers);
            if (c.offers) {
                EXPECT_EQ(g_offered, first);
            }
            EXPECT_EQ(g_launches, c.launches);
            EXPECT_EQ(StatusText(dlg), expected);
            EXPECT_EQ(dlg.m_statusKind, StatusError);
            EXPECT_EQ(boxes, c.plainBox ? std::vector<std::wstring>{expected} : std::vector<std::wstring>{});
            EXPECT_FALSE(dlg.m_busy);
            EXPECT_TRUE(dlg.m_folderEdit.IsWindowEnabled());
            EXPECT_EQ(guitest::WindowText(dlg.m_replaceButton.GetSafeHwnd()), L"替换");
        });
        if (g_forger.joinable()) g_forger.join();
        EXPECT_EQ(SavedFolder(), L"<none>");
        EXPECT_EQ(ReadFile(target), "old");
        FileSystem::SetHook(nullptr);
    }
    g_case = nullptr;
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
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Qorvath");
        g_helperExit = exit;
        g_launches = 0;
        g_elevationSeams = {LaunchReportedHelper, NotElevated, [](HWND, const std::wstring&) { return true; }};
        FileSystem::SetHook([](FileSystem::Operation operation, const std::wstring&, const std::wstring&) {
            return operation == FileSystem::Operation::GetTempFileNameW ? uint32_t{ERROR_ACCESS_DENIED} : 0U;
        });
        std::vector<std::wstring> boxes;
        RunWithProgram(program, [&](CMainDlg& dlg, HWND dialog) {
            ReplaceThroughBoxes(dlg, dialog, game, boxes);
            EXPECT_EQ(g_launches, 1);
            if (exit == 0) {
                EXPECT_EQ(dlg.m_statusKind, StatusSuccess);
            } else {
                EXPECT_EQ(dlg.m_statusKind, StatusError);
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
