// The window answers through every wait: a replacement against a held game file, folder checks
// on a slow drive. Another thread asks the dialog with WM_NULL all the while, as Windows does
// before it ghosts a window that stopped answering.
//
// The slow drive is real when tests/main/slow-drive.sh runs these tests: a FUSE file system whose
// lookups sleep, mapped to a drive letter (VARNELLE_SLOW_MOUNT, its files made through
// VARNELLE_SLOW_BACKING). Without it, a file-system hook makes the lookups below one folder sleep.
#include "MainDlgFixture.h"


#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "DetectionFixtures.h"
#include "FileSystem.h"
#include "Pinger.h"
#include "SystemError.h"

using namespace maintest;

namespace {

const wchar_t kChecking[] = L"正在检查目录…";
const wchar_t kDone[] = L"替换完成，请登录游戏调整称号设置。";
// How long a lookup on the slow drive takes.
const DWORD kSlowLookupMs = 1500;
// A retry's pause long enough for the window to answer a few messages during it.
const uint32_t kLongPauseMs = 100;

HCURSOR g_cursorWhileReplacing = nullptr;

// Whether a temporary file of a replacement lies in the folder.
bool TempFileIn(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW((folder + L"\\chr*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return true;
}

// Every text the control is given while it is watched.
class TextLog {
public:
    explicit TextLog(HWND control) : m_control(control)
    {
        comctl::SetWindowSubclass(control, Record, 0x7E57, reinterpret_cast<DWORD_PTR>(this));
    }
    ~TextLog() { comctl::RemoveWindowSubclass(m_control, Record, 0x7E57); }
    TextLog(const TextLog&) = delete;
    TextLog& operator=(const TextLog&) = delete;
    bool Saw(const std::wstring& text) const
    {
        return std::find(m_texts.begin(), m_texts.end(), text) != m_texts.end();
    }
    // Whether every text given is one of `allowed`.
    bool OnlyFrom(std::initializer_list<std::wstring> allowed) const
    {
        return std::all_of(m_texts.begin(), m_texts.end(), [&](const std::wstring& text) {
            return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
        });
    }

private:
    static LRESULT CALLBACK Record(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
    {
        if (msg == WM_SETTEXT && lParam)
            reinterpret_cast<TextLog*>(data)->m_texts.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
        return comctl::DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    HWND m_control;
    std::vector<std::wstring> m_texts;
};

std::wstring EnvironmentValue(const wchar_t* name)
{
    const wchar_t* value = _wgetenv(name);
    return value ? value : L"";
}

bool StartsWith(const std::wstring& text, const std::wstring& lead)
{
    return text.size() >= lead.size() &&
           ::CompareStringOrdinal(text.c_str(), static_cast<int>(lead.size()), lead.c_str(),
                                  static_cast<int>(lead.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

class MainDlgAnswers : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        // The product's own wait: a slower answer shows "checking".
        CMainDlg::s_quickAnswerMs = 100;
        m_program = Folder(L"program dir");
        m_source = m_program + L"\\" + kSourceFile;
        WriteFile(m_source, "new");
    }

    void Run(const std::function<void(CMainDlg&, HWND)>& body) { RunWithProgram(m_program, body); }

    // Runs the dialog as the main window, ready to replace in `game`, then body; the dialog may
    // end on its own within ms after. Gives the dialog's result.
    INT_PTR RunReadyToReplace(const std::wstring& game, const std::function<void(CMainDlg&, HWND)>& body, DWORD ms)
    {
        CMainDlg dlg;
        m_app.m_pMainWnd = &dlg;
        const INT_PTR result = guitest::RunModalThenLoop(
            dlg,
            [&](HWND dialog) {
                Drive(dlg).SetProgramFolder(m_program);
                SetFolderText(dlg, game);
                ASSERT_TRUE(Drive(dlg).ReplaceEnabled());
                body(dlg, dialog);
            },
            ms);
        m_app.m_pMainWnd = nullptr;
        return result;
    }

    std::wstring m_program;
    std::wstring m_source;
};

// The real drive when the wrapper script gives one, else the seam.
class MainDlgSlowDrive : public MainDlgAnswers {
protected:
    void SetUp() override
    {
        MainDlgAnswers::SetUp();
        const std::wstring mount = EnvironmentValue(L"VARNELLE_SLOW_MOUNT");
        if (!mount.empty()) {
            m_backing = EnvironmentValue(L"VARNELLE_SLOW_BACKING");
            m_drive = std::make_unique<TestDrive>(mount);
            ASSERT_TRUE(m_drive->Ok()) << "the slow drive is not reachable";
            m_slow = m_drive->Root();
            return;
        }
        m_backing = Folder(L"slow drive") + L"\\";
        m_slow = m_backing;
        const std::wstring slow = m_slow;
        m_previousHook = FileSystem::SetHook(
            [this, slow](FileSystem::Operation op, const std::wstring& path, const std::wstring&) -> uint32_t {
                if (op != FileSystem::Operation::QueryStatus || !StartsWith(path, slow)) return 0;
                const bool watched = m_watching;
                const bool answered = WindowAnsweredDuring(kSlowLookupMs);
                if (watched) {
                    ++m_watched;
                    if (!answered) ++m_unanswered;
                }
                return 0;
            });
        m_hooked = true;
    }
    void TearDown() override
    {
        // The dialogs are gone and have waited for their workers: nothing reads the hook now.
        if (m_hooked) FileSystem::SetHook(m_previousHook);
        m_drive.reset();
        if (!m_backing.empty() && !EnvironmentValue(L"VARNELLE_SLOW_MOUNT").empty()) {
            RemoveTree(m_backing + L"game");
            RemoveTree(m_backing + L"not a game");
        }
        MainDlgAnswers::TearDown();
    }

    // A game root on the slow drive, made through its fast side.
    std::wstring SlowGame()
    {
        ::MakeGameRoot(m_backing + L"game");
        return m_slow + L"game";
    }
    std::wstring SlowFolderWithoutGame()
    {
        ::CreateDirectoryW((m_backing + L"not a game").c_str(), nullptr);
        return m_slow + L"not a game";
    }

    // The window answers while the slow lookups run: each one begun while a pinger runs sees an
    // answer before it ends. Only the seam sees the lookups.
    void Watch(bool on) { m_watching = on; }
    void ExpectAnsweredDuringEveryLookup() const
    {
        if (!m_hooked) return;
        EXPECT_GT(m_watched, 0) << "no lookup was watched";
        EXPECT_EQ(m_unanswered, 0) << "the window waited for a lookup";
    }

    std::atomic<bool> m_watching{false};
    std::atomic<int> m_watched{0};
    std::atomic<int> m_unanswered{0};
    std::wstring m_backing; // the drive's files, reached without the delay
    std::wstring m_slow;    // the drive's root, every lookup slow
    std::unique_ptr<TestDrive> m_drive;
    FileSystem::Hook m_previousHook;
    bool m_hooked = false;
};

// Typing a path on a slow drive: the window answers, says it checks, then shows the verdict.
// The answer for a text that has since changed is dropped.
TEST_F(MainDlgSlowDrive, TypedPathsAreCheckedWhileTheWindowAnswers)
{
    const std::wstring game = SlowGame();
    const std::wstring notGame = SlowFolderWithoutGame();
    const std::wstring notGameReason = Reason(notGame);
    Run([&](CMainDlg& dlg, HWND dialog) {
        Pinger pinger(dialog);
        Watch(true);
        SetFolderText(dlg, game);
        EXPECT_TRUE(dlg.Checking());
        EXPECT_EQ(StatusText(dlg), kChecking);
        EXPECT_EQ(Drive(dlg).Kind(), StatusNeutral);
        EXPECT_FALSE(Drive(dlg).ReplaceEnabled());
        EXPECT_TRUE(guitest::PumpUntil([&] { return !dlg.Checking(); }, 120000));
        EXPECT_EQ(StatusText(dlg), kReady);
        EXPECT_TRUE(Drive(dlg).ReplaceEnabled());

        // The slow text's answer comes after the fast text was set: it must not show, not even
        // for a moment.
        const TextLog shown(Drive(dlg).StatusLine());
        SetFolderText(dlg, notGame);
        EXPECT_TRUE(dlg.Checking());
        SetFolderText(dlg, game);
        EXPECT_TRUE(guitest::PumpUntil([&] { return !dlg.Checking(); }, 120000));
        EXPECT_EQ(dlg.ReadFolderText(), game);
        EXPECT_EQ(StatusText(dlg), kReady);
        EXPECT_EQ(Drive(dlg).Kind(), StatusReady);
        guitest::Pump(300);
        EXPECT_EQ(StatusText(dlg), kReady);
        EXPECT_FALSE(shown.Saw(notGameReason));

        Watch(false);
        pinger.Stop();
        EXPECT_GT(pinger.Answers(), 0);
        ExpectAnsweredDuringEveryLookup();
    });
}

// A saved folder on a slow drive: the window is up before the check's answer.
TEST_F(MainDlgSlowDrive, StartWithASavedFolderOnTheSlowDriveShowsTheWindowAtOnce)
{
    const std::wstring game = SlowGame();
    SaveFolderInProfile(game);
    // At start-up the dialog looks for the source beside the running program.
    const std::wstring source = GetProgramDirectory() + L"\\" + kSourceFile;
    const bool made = ::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (made) WriteFile(source, "new");

    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND dialog) {
        EXPECT_TRUE(::IsWindowVisible(dialog));
        EXPECT_TRUE(dlg.Checking());
        EXPECT_EQ(StatusText(dlg), kChecking);
        EXPECT_EQ(dlg.ReadFolderText(), game);
        Pinger pinger(dialog);
        Watch(true);
        EXPECT_TRUE(guitest::PumpUntil([&] { return !dlg.Checking(); }, 120000));
        EXPECT_EQ(StatusText(dlg), kReady);
        Watch(false);
        pinger.Stop();
        EXPECT_GT(pinger.Answers(), 0);
        ExpectAnsweredDuringEveryLookup();
    });
    if (made) ::DeleteFileW(source.c_str());
}

// The running game holds its file without sharing for 4 s while the player replaces, then closes
// the window: the window answers all the while, the outcome comes, the close waits for it.
TEST_F(MainDlgAnswers, HeldGameFileKeepsTheWindowAnsweringAndTheCloseWaits)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring option = game + L"\\" + kOptionPath;
    const std::wstring target = option + L"\\" + kSourceFile;
    WriteFile(target, "old");

    const std::wstring readyName = L"Local\\VarnelleMainHolder-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    const std::wstring ownFolder = GetProgramDirectory();
    std::wstring line = L"\"" + ownFolder.substr(0, ownFolder.rfind(L'\\')) +
                        L"\\reliability\\reliability_holder.exe\" hold \"" + target + L"\" 4000 \"" + readyName + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION holder{};
    ASSERT_TRUE(::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder));
    const HANDLE waits[2] = {ready, holder.hProcess};
    ASSERT_EQ(::WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0) << "the holder did not get ready";

    // The retries' pauses run on the worker: the window answers during each long one.
    std::atomic<int> longPauses{0};
    std::atomic<int> unansweredPauses{0};
    const FileSystem::PauseHook pauses = FileSystem::SetPauseHook([&](uint32_t ms) {
        const bool answered = WindowAnsweredDuring(ms);
        if (ms < kLongPauseMs) return;
        ++longPauses;
        if (!answered) ++unansweredPauses;
    });
    bool answeredOutcome = false;
    std::wstring status;
    const INT_PTR result = RunReadyToReplace(
        game,
        [&](CMainDlg& dlg, HWND dialog) {
            Pinger pinger(dialog);
            // While the replacement runs, the pointer moves over the window, then the player
            // clicks the close box.
            ::SetTimer(dialog, 0x7E57, 300, [](HWND window, UINT, UINT_PTR id, DWORD) {
                ::KillTimer(window, id);
                ::SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
                g_cursorWhileReplacing = ::GetCursor();
                ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            });
            guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
                // The failure is told while the window still stands.
                answeredOutcome = ::IsWindow(dialog) && guitest::MessageBoxText(box) == StatusText(dlg);
                guitest::PressOk(box);
            });
            ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REPLACE, BN_CLICKED),
                           reinterpret_cast<LPARAM>(Drive(dlg).ReplaceButton().GetSafeHwnd()));
            status = StatusText(dlg);
            pinger.Stop();
        },
        10000);
    FileSystem::SetPauseHook(pauses);
    ::WaitForSingleObject(holder.hProcess, 30000);
    ::CloseHandle(holder.hThread);
    ::CloseHandle(holder.hProcess);
    ::CloseHandle(ready);

    EXPECT_GT(longPauses, 0);
    EXPECT_EQ(unansweredPauses, 0) << "the window waited for the replacement";
    EXPECT_EQ(g_cursorWhileReplacing, ::LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_EQ(result, IDCANCEL) << "the close asked for during the replacement was lost";
    // Held past the retries it fails with the hint to close the game; let go in time, it succeeds
    // (and the player, leaving, gets no completion dialog).
    const std::string bytes = ReadFile(target);
    if (status == kDone) {
        EXPECT_EQ(bytes, "new");
    } else {
        EXPECT_TRUE(answeredOutcome) << "no error box while the window stood";
        EXPECT_EQ(bytes, "old");
        EXPECT_TRUE(status == ComposeErrorMessage(L"替换失败", ERROR_SHARING_VIOLATION) ||
                    status == ComposeErrorMessage(L"替换失败", ERROR_UNABLE_TO_REMOVE_REPLACED));
    }
    EXPECT_FALSE(TempFileIn(option)) << "a temporary file was left";
}

// An exception on the replacement's worker would end the process: it is a failed replacement.
TEST_F(MainDlgAnswers, ExceptionOnTheReplacementWorkerIsAFailure)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring option = game + L"\\" + kOptionPath;
    WriteFile(option + L"\\" + kSourceFile, "old");
    Run([&](CMainDlg& dlg, HWND) {
        SetFolderText(dlg, game);
        const FileSystem::Hook previous =
            FileSystem::SetHook([](FileSystem::Operation op, const std::wstring&, const std::wstring&) -> uint32_t {
                if (op == FileSystem::Operation::CopyFileW) throw std::bad_alloc();
                return 0;
            });
        std::wstring boxText;
        guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
            boxText = guitest::MessageBoxText(box);
            guitest::PressOk(box);
        });
        dlg.OnReplace();
        FileSystem::SetHook(previous);
        EXPECT_EQ(StatusText(dlg), ComposeErrorMessage(L"替换失败", ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(boxText, StatusText(dlg));
        EXPECT_EQ(Drive(dlg).Kind(), StatusError);
        EXPECT_TRUE(Drive(dlg).FolderBoxEnabled());
    });
    EXPECT_EQ(ReadFile(option + L"\\" + kSourceFile), "old");
    EXPECT_FALSE(TempFileIn(option)) << "a temporary file was left";
}

namespace {

// Holds the replacement at its swap, on the replacement's worker, until released; the swap then
// gives `code` (0: the real call runs).
class HeldSwap {
public:
    explicit HeldSwap(uint32_t code)
    {
        m_previous = FileSystem::SetHook([this, code](FileSystem::Operation op, const std::wstring&,
                                                      const std::wstring&) -> uint32_t {
            if (op != FileSystem::Operation::ReplaceFileW) return 0;
            ::WaitForSingleObject(m_release, 30000);
            return code;
        });
    }
    ~HeldSwap()
    {
        Release();
        FileSystem::SetHook(m_previous);
        ::CloseHandle(m_release);
    }
    HeldSwap(const HeldSwap&) = delete;
    HeldSwap& operator=(const HeldSwap&) = delete;

    void Release() { ::SetEvent(m_release); }
    // Releases it from another thread after ms.
    void ReleaseAfter(DWORD ms)
    {
        struct Later {
            HANDLE event;
            DWORD ms;
        };
        auto* later = new Later{m_release, ms};
        const HANDLE thread = ::CreateThread(
            nullptr, 0,
            [](void* parameter) -> DWORD {
                auto* l = static_cast<Later*>(parameter);
                ::Sleep(l->ms);
                ::SetEvent(l->event);
                delete l;
                return 0;
            },
            later, 0, nullptr);
        if (thread) ::CloseHandle(thread);
    }

private:
    HANDLE m_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FileSystem::Hook m_previous;
};

// The keys of the test below: each step presses Enter and Space on one window, the next step
// comes once the dialog's loop has handled them (a timer fires only on an empty queue).
struct KeyPresses {
    CMainDlg* dlg = nullptr;
    HeldSwap* held = nullptr;
    int step = 0;
    std::vector<HWND> pressedOn;
};
KeyPresses* g_keys = nullptr;

// In front of the contact bar: counts the clicks of its buttons, each a link that would open, and
// keeps them from the bar.
WNDPROC g_barProc = nullptr;
int g_contactClicks = 0;
LRESULT CALLBACK CountContactClicks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        ++g_contactClicks;
        return 0;
    }
    return ::CallWindowProcW(g_barProc, hwnd, msg, wParam, lParam);
}

void PressEnterAndSpace(HWND target)
{
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_SPACE)}) {
        const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
        ::PostMessageW(target, WM_KEYDOWN, key, 1 | (scan << 16));
        ::PostMessageW(target, WM_CHAR, key == VK_RETURN ? L'\r' : L' ', 1 | (scan << 16));
        ::PostMessageW(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
    }
}

void CALLBACK NextKeys(HWND window, UINT, UINT_PTR id, DWORD)
{
    KeyPresses& keys = *g_keys;
    const int step = keys.step++;
    // First where the replacement left the focus, then on each contact button, as Tab takes it.
    if (step >= 1 && step <= 3) Drive(*keys.dlg).FeedbackBar().m_buttons[step - 1].SetFocus();
    if (step <= 3) {
        keys.pressedOn.push_back(::GetFocus());
        PressEnterAndSpace(::GetFocus());
        return;
    }
    ::KillTimer(window, id);
    keys.held->Release();
}

} // namespace

// Enter and Space while the replacement runs, wherever the focus is: no link opens and nothing
// starts. Afterwards the focus is where a replacement leaves it.
TEST_F(MainDlgAnswers, KeysPressedDuringAReplacementPressNothing)
{
    const std::wstring game = MakeGameRoot();
    WriteFile(game + L"\\" + kOptionPath + L"\\" + kSourceFile, "old");
    Run([&](CMainDlg& dlg, HWND dialog) {
        SetFolderText(dlg, game);
        ASSERT_TRUE(Drive(dlg).ReplaceEnabled());
        Drive(dlg).ReplaceButton().SetFocus();

        const HWND bar = Drive(dlg).FeedbackBar().GetSafeHwnd();
        g_contactClicks = 0;
        g_barProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountContactClicks)));
        std::wstring errorBox;
        guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
            errorBox = guitest::MessageBoxText(box);
            guitest::PressOk(box);
        });

        HeldSwap held(ERROR_DISK_FULL);
        KeyPresses keys;
        keys.dlg = &dlg;
        keys.held = &held;
        g_keys = &keys;
        ::SetTimer(dialog, 0x7E58, 50, NextKeys);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REPLACE, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Drive(dlg).ReplaceButton().GetSafeHwnd()));
        g_keys = nullptr;
        ::SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_barProc));

        EXPECT_EQ(keys.step, 5);
        ASSERT_EQ(keys.pressedOn.size(), 4u);
        for (HWND pressed : keys.pressedOn) EXPECT_TRUE(pressed && ::IsChild(dialog, pressed));
        EXPECT_EQ(g_contactClicks, 0);
        EXPECT_EQ(errorBox, ComposeErrorMessage(L"替换失败", ERROR_DISK_FULL));
        guitest::Pump(50);
        EXPECT_EQ(::GetFocus(), Drive(dlg).ReplaceButton().GetSafeHwnd());
    });
}

// While 替换 is the dialog's default, Enter (a real key) on another focused button presses that one:
// 选择目录 opens the picker, a contact button its link; nothing is replaced.
TEST_F(MainDlgAnswers, EnterPressesTheFocusedButtonWhileReplaceIsTheDefault)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring target = game + L"\\" + kOptionPath + L"\\" + kSourceFile;
    WriteFile(target, "old");
    Run([&](CMainDlg& dlg, HWND dialog) {
        SetFolderText(dlg, game);
        ASSERT_EQ(LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDC_REPLACE);
        // Every box or picker that opens is recorded and closed.
        std::vector<std::wstring> opened;
        std::function<void(HWND)> record = [&](HWND window) {
            opened.push_back(guitest::WindowText(window));
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            guitest::WhenWindowAppears(L"#32770", record);
        };
        guitest::WhenWindowAppears(L"#32770", record);
        Drive(dlg).BrowseButton().SetFocus();
        guitest::PressKey(VK_RETURN, dialog);
        guitest::PumpUntil([&] { return !opened.empty(); });
        EXPECT_EQ(opened.size(), 1u);

        const HWND bar = Drive(dlg).FeedbackBar().GetSafeHwnd();
        g_contactClicks = 0;
        g_barProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountContactClicks)));
        for (CFeedbackIconButton& contact : Drive(dlg).FeedbackBar().m_buttons) {
            contact.SetFocus();
            guitest::PressKey(VK_RETURN, dialog);
        }
        ::SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_barProc));
        guitest::StopWatching();
        EXPECT_TRUE(std::find(opened.begin(), opened.end(), L"替换完成") == opened.end()) << "Enter replaced";
        EXPECT_EQ(g_contactClicks, 3);
        EXPECT_EQ(Drive(dlg).Kind(), StatusReady);
        EXPECT_EQ(ReadFile(target), "old");
    });
}

namespace {

std::vector<std::pair<HWND, std::wstring>> g_blockReasons;
std::vector<HWND> g_unblocked;

} // namespace

// A log-off while the replacement runs (here held at its swap): the query sets the block reason
// and lets the session end; the end returns only once the replacement has ended, with the game's
// file whole, read-only again and alone. The window then closes without its completion dialog.
TEST_F(MainDlgAnswers, LogOffDuringAReplacementWaitsForItsEnd)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring option = game + L"\\" + kOptionPath;
    const std::wstring target = option + L"\\" + kSourceFile;
    WriteFile(target, "old");
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));

    const auto savedBlock = CMainDlg::s_blockShutdown;
    const auto savedUnblock = CMainDlg::s_unblockShutdown;
    g_blockReasons.clear();
    g_unblocked.clear();
    CMainDlg::s_blockShutdown = [](HWND window, LPCWSTR reason) WINAPI -> BOOL {
        g_blockReasons.emplace_back(window, reason);
        return TRUE;
    };
    CMainDlg::s_unblockShutdown = [](HWND window) WINAPI -> BOOL {
        g_unblocked.push_back(window);
        return TRUE;
    };

    struct Seen {
        LRESULT idleQuery = 0;
        LRESULT query = 0;
        std::string bytes;
        DWORD attributes = 0;
        bool tempLeft = true;
    } seen;
    static Seen* s_seen;
    static HeldSwap* s_held;
    static std::wstring s_target;
    s_seen = &seen;
    s_target = target;

    const INT_PTR result = RunReadyToReplace(
        game,
        [&](CMainDlg& dlg, HWND dialog) {
            // No replacement: nothing to wait for.
            seen.idleQuery = ::SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            EXPECT_TRUE(g_blockReasons.empty());

            HeldSwap held(0);
            s_held = &held;
            ::SetTimer(dialog, 0x7E59, 200, [](HWND window, UINT, UINT_PTR id, DWORD) {
                ::KillTimer(window, id);
                s_seen->query = ::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                // The swap gets through a moment after the session has begun to end.
                s_held->ReleaseAfter(400);
                ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
                // What the system would leave if it ended the process now: before the release
                // the game's file was old and without its mark, beside the temporary file.
                s_seen->bytes = MainDlgTest::ReadFile(s_target);
                s_seen->attributes = ::GetFileAttributesW(s_target.c_str());
                s_seen->tempLeft = TempFileIn(s_target.substr(0, s_target.rfind(L'\\')));
            });
            ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REPLACE, BN_CLICKED),
                           reinterpret_cast<LPARAM>(Drive(dlg).ReplaceButton().GetSafeHwnd()));
            s_held = nullptr;
            ASSERT_EQ(g_blockReasons.size(), 1u);
            EXPECT_EQ(g_blockReasons[0].first, dialog);
            EXPECT_EQ(g_blockReasons[0].second, L"正在替换配置文件…");
            EXPECT_EQ(g_unblocked, std::vector<HWND>{dialog});
        },
        3000);
    s_seen = nullptr;
    CMainDlg::s_blockShutdown = savedBlock;
    CMainDlg::s_unblockShutdown = savedUnblock;

    EXPECT_EQ(seen.idleQuery, TRUE);
    EXPECT_EQ(seen.query, TRUE);
    EXPECT_EQ(seen.bytes, "new");
    EXPECT_NE(seen.attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(seen.attributes & FILE_ATTRIBUTE_READONLY) << seen.attributes;
    EXPECT_FALSE(seen.tempLeft) << "a temporary file was left";
    EXPECT_EQ(result, IDCANCEL) << "the window stayed after the session ended";
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A temporary file that a scanner keeps past the replacement's retries is tried again once the
// outcome has been shown and, still held then, when the window closes.
TEST_F(MainDlgAnswers, StrayTemporaryFileIsTriedAgainAfterTheOutcomeAndAtTheClose)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring option = game + L"\\" + kOptionPath;
    WriteFile(option + L"\\" + kSourceFile, "old");
    for (bool heldPastTheOutcome : {false, true}) {
        SCOPED_TRACE(heldPastTheOutcome);
        std::atomic<bool> held{true};
        const FileSystem::Hook previous = FileSystem::SetHook(
            [&held](FileSystem::Operation op, const std::wstring&, const std::wstring&) -> uint32_t {
                if (op == FileSystem::Operation::ReplaceFileW) return ERROR_DISK_FULL;
                if (op == FileSystem::Operation::DeleteFileW && held) return ERROR_SHARING_VIOLATION;
                return 0;
            });
        const FileSystem::PauseHook pauses = FileSystem::SetPauseHook([](uint32_t) {});
        bool leftAfterOutcome = false;
        Run([&](CMainDlg& dlg, HWND) {
            SetFolderText(dlg, game);
            guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
                // While the error box is up, the scanner lets go, or not yet.
                held = heldPastTheOutcome;
                guitest::PressOk(box);
            });
            dlg.OnReplace();
            leftAfterOutcome = TempFileIn(option);
            held = false;
        });
        FileSystem::SetHook(previous);
        FileSystem::SetPauseHook(pauses);
        EXPECT_EQ(leftAfterOutcome, heldPastTheOutcome);
        EXPECT_FALSE(TempFileIn(option)) << "a temporary file was left";
        EXPECT_EQ(ReadFile(option + L"\\" + kSourceFile), "old");
    }
}

// A drive whose lookups hang: a FUSE drive that sleeps far longer than the window waits when
// tests/main/slow-drive.sh gives one (VARNELLE_DEAD_MOUNT, its files made through
// VARNELLE_DEAD_BACKING), else a drive letter whose lookups the file-system hook holds until the
// test lets them go. It is a drive of its own, as a dead share or disk is.
class MainDlgDeadDrive : public MainDlgAnswers {
protected:
    void SetUp() override
    {
        MainDlgAnswers::SetUp();
        const std::wstring mount = EnvironmentValue(L"VARNELLE_DEAD_MOUNT");
        m_real = !mount.empty();
        const std::wstring local = Folder(L"dead drive");
        m_backing = m_real ? EnvironmentValue(L"VARNELLE_DEAD_BACKING") : local + L"\\";
        m_drive = std::make_unique<TestDrive>(m_real ? mount : local);
        ASSERT_TRUE(m_drive->Ok()) << "the dead drive is not reachable";
        m_dead = m_drive->Root();
        if (m_real) {
            // The drive is dead again for each test; Revive lifts it.
            m_lift = EnvironmentValue(L"VARNELLE_DEAD_LIFT");
            if (!m_lift.empty()) ::DeleteFileW(m_lift.c_str());
            return;
        }
        m_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const std::wstring dead = m_dead;
        const HANDLE release = m_release;
        m_previousHook = FileSystem::SetHook(
            [dead, release](FileSystem::Operation op, const std::wstring& path, const std::wstring&) -> uint32_t {
                if (op == FileSystem::Operation::QueryStatus && StartsWith(path, dead)) {
                    ::WaitForSingleObject(release, INFINITE);
                }
                return 0;
            });
    }
    void TearDown() override
    {
        if (m_release) {
            ::SetEvent(m_release);
            FileSystem::SetHook(m_previousHook);
            ::CloseHandle(m_release);
        }
        m_drive.reset();
        if (m_real) RemoveTree(m_backing + L"game");
        MainDlgAnswers::TearDown();
    }

    // Lets the hanging lookups end at once: the hook's, and the FUSE drive's through its lift file.
    void Revive()
    {
        if (m_release) ::SetEvent(m_release);
        if (!m_lift.empty()) {
            const HANDLE lift = ::CreateFileW(m_lift.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (lift != INVALID_HANDLE_VALUE) ::CloseHandle(lift);
        }
    }

    // Revives the drive from another thread after ms unless called off first.
    class RevivalLater {
    public:
        RevivalLater(MainDlgDeadDrive& test, DWORD ms)
            : m_test(test), m_ms(ms), m_callOff(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
              m_thread(::CreateThread(nullptr, 0, Wait, this, 0, nullptr))
        {
        }
        ~RevivalLater() { CallOff(); }
        RevivalLater(const RevivalLater&) = delete;
        RevivalLater& operator=(const RevivalLater&) = delete;

        // False when the revival came first.
        bool CallOff()
        {
            if (m_thread) {
                ::SetEvent(m_callOff);
                ::WaitForSingleObject(m_thread, INFINITE);
                ::CloseHandle(m_thread);
                ::CloseHandle(m_callOff);
                m_thread = nullptr;
            }
            return !m_revived;
        }

    private:
        static DWORD WINAPI Wait(void* parameter)
        {
            auto* self = static_cast<RevivalLater*>(parameter);
            if (::WaitForSingleObject(self->m_callOff, self->m_ms) == WAIT_TIMEOUT) {
                self->m_revived = true;
                self->m_test.Revive();
            }
            return 0;
        }

        MainDlgDeadDrive& m_test;
        DWORD m_ms;
        HANDLE m_callOff;
        std::atomic<bool> m_revived{false};
        HANDLE m_thread; // last: it starts once everything above is in place
    };

    std::wstring m_backing;
    std::wstring m_dead; // the drive's root
    std::wstring m_lift; // the FUSE drive's lift file, when there is one
    bool m_real = false;
    std::unique_ptr<TestDrive> m_drive;
    HANDLE m_release = nullptr;
    FileSystem::Hook m_previousHook;
};

// A path typed on a dead drive, then corrected: the correct folder is answered as if alone, while
// the dead lookup still hangs; the keystrokes meanwhile do not spend the short wait; the dead
// answer never shows; and once everything is answered no worker is left.
TEST_F(MainDlgDeadDrive, DeadFolderDoesNotHoldUpTheNextOne)
{
    ::CreateDirectoryW((m_backing + L"game").c_str(), nullptr);
    const std::wstring dead = m_dead + L"game";
    const std::wstring game = MakeGameRoot();
    Run([&](CMainDlg& dlg, HWND) {
        const TextLog shown(Drive(dlg).StatusLine());
        // Long enough for any local check on a loaded machine, far below a dead lookup.
        CMainDlg::s_quickAnswerMs = 3000;
        SetFolderText(dlg, dead.substr(0, dead.size() - 2));
        EXPECT_TRUE(dlg.Checking());
        EXPECT_EQ(StatusText(dlg), kChecking);
        // Each further keystroke waits behind the lookup that hangs, which has taken longer than
        // the short wait already: the wait cannot succeed, so it is not spent. A revival planted
        // halfway through the wait tells the two apart: the keystroke is handled before it.
        for (size_t cut : {1, 0}) {
            RevivalLater revival(*this, CMainDlg::s_quickAnswerMs / 2);
            SetFolderText(dlg, dead.substr(0, dead.size() - cut));
            EXPECT_TRUE(revival.CallOff()) << "the short wait was spent";
            EXPECT_TRUE(dlg.Checking());
        }

        SetFolderText(dlg, game);
        EXPECT_FALSE(dlg.Checking()) << "the correct folder waited behind the dead one";
        EXPECT_EQ(StatusText(dlg), kReady);
        EXPECT_TRUE(Drive(dlg).ReplaceEnabled());

        Revive();
        EXPECT_TRUE(guitest::PumpUntil([&] { return Drive(dlg).Questions().WorkerCount() == 0; }, 120000))
            << "a worker is left at rest";
        // The dead path's verdict, whenever it came, never showed; the start's detection may
        // still have said what it found for the empty box.
        EXPECT_TRUE(shown.OnlyFrom({kChecking, kReady, kFoundNothing, kPrompt}));
        EXPECT_EQ(StatusText(dlg), kReady);
    });
}

// An answer that came after the short wait and was not yet handled belongs to its own question:
// the next question, about another folder, must not take it as its verdict.
TEST_F(MainDlgDeadDrive, UntakenAnswerIsNotTheNextQuestions)
{
    if (m_real) GTEST_SKIP() << "the seam decides when the lookup ends";
    const std::wstring slowGame = m_dead + L"game";
    MakeGameRoot(L"dead drive\\game");
    const std::wstring missing = m_root + L"\\missing";
    Run([&](CMainDlg& dlg, HWND dialog) {
        CMainDlg::s_quickAnswerMs = 100;
        SetFolderText(dlg, slowGame);
        ASSERT_TRUE(dlg.Checking());
        // The game's answer is stored and announced, but this thread has not handled it yet.
        Revive();
        MSG msg;
        for (int i = 0; i < 6000 && !::PeekMessageW(&msg, dialog, WM_FILEANSWER, WM_FILEANSWER, PM_NOREMOVE); ++i) {
            ::Sleep(10);
        }
        ASSERT_TRUE(::PeekMessageW(&msg, dialog, WM_FILEANSWER, WM_FILEANSWER, PM_NOREMOVE));
        CMainDlg::s_quickAnswerMs = 10000;
        SetFolderText(dlg, missing);
        EXPECT_EQ(StatusText(dlg), Reason(missing));
        EXPECT_FALSE(Drive(dlg).ReplaceEnabled());
        guitest::Pump(200);
        EXPECT_EQ(StatusText(dlg), Reason(missing));
        EXPECT_FALSE(Drive(dlg).ReplaceEnabled());
    });
}

// A dropped folder on a slow drive behaves as a typed one: "checking" and no 替换 at once, for
// the folder shown before too. Its answer shows the folder unless the player typed, picked or
// replaced meanwhile; then it changes nothing, and nothing is saved for it.
TEST_F(MainDlgDeadDrive, SlowDropShowsCheckingAndGivesWayToWhatCameSince)
{
    if (m_real) GTEST_SKIP() << "the seam decides when the lookup ends";
    const std::wstring dropped = m_dead + L"game";
    MakeGameRoot(L"dead drive\\game");
    const std::wstring shown = MakeGameRoot();
    const std::wstring typed = MakeGameRoot(L"typed\\穿越火线");
    const std::wstring picked = MakeGameRoot(L"picked\\穿越火线");
    enum Meanwhile { Nothing, Typed, Picked, Replaced };
    const struct {
        const char* what;
        Meanwhile meanwhile;
        std::wstring text;  // the box's folder at the end
        std::wstring saved; // the saved folder at the end
    } cases[] = {
        {"nothing", Nothing, dropped, dropped},
        {"typed", Typed, typed, L"<none>"},
        {"picked", Picked, picked, picked},
        {"replaced", Replaced, shown, shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::ResetEvent(m_release);
        ClearProfile();
        Run([&](CMainDlg& dlg, HWND dialog) {
            CMainDlg::s_quickAnswerMs = 10000;
            SetFolderText(dlg, shown);
            ASSERT_TRUE(Drive(dlg).ReplaceEnabled());
            CMainDlg::s_quickAnswerMs = 100;
            ::SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({dropped})), 0);
            EXPECT_EQ(StatusText(dlg), kChecking);
            EXPECT_FALSE(Drive(dlg).ReplaceEnabled());
            guitest::Pump(100);
            EXPECT_FALSE(Drive(dlg).ReplaceEnabled());

            CMainDlg::s_quickAnswerMs = 10000;
            if (c.meanwhile == Typed) SetFolderText(dlg, typed);
            if (c.meanwhile == Picked) dlg.UseChosenFolder(picked);
            if (c.meanwhile == Replaced) {
                guitest::WhenWindowAppears(L"#32770", [](HWND window) {
                    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                });
                dlg.OnReplace();
                EXPECT_EQ(Drive(dlg).Kind(), StatusSuccess);
            }
            Revive();
            EXPECT_TRUE(guitest::PumpUntil([&] { return Drive(dlg).Questions().WorkerCount() == 0; }, 60000));
            guitest::Pump(100);
            EXPECT_EQ(dlg.ReadFolderText(), c.text);
            EXPECT_EQ(Drive(dlg).Kind(), c.meanwhile == Replaced ? StatusSuccess : StatusReady);
            EXPECT_TRUE(Drive(dlg).ReplaceEnabled());
        });
        EXPECT_EQ(SavedFolder(), c.saved);
    }
}
