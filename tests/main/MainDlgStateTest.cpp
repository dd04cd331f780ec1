// Behaviour of the main dialog: status and source lines, replace, browse, profile, Enter.
#include "MainDlgFixture.h"


#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "AccPropRecorder.h"
#include "Directories.h"
#include "FileSystem.h"
#include "SystemError.h"
#include "SystemLibrary.h"

using namespace maintest;

namespace {

const wchar_t kMissingSource[] = L"缺少 Option_SocialFunctionControl.txt，请将压缩包中的原文件放到程序同目录。";
const wchar_t kDone[] = L"替换完成，请登录游戏调整称号设置。";

} // namespace

class MainDlgState : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        m_program = Folder(L"program dir");
        m_source = m_program + L"\\" + kSourceFile;
    }

    // Runs the dialog with its program folder pointed at m_program, then body.
    void Run(const std::function<void(CMainDlg&, HWND)>& body) { RunWithProgram(m_program, body); }

    std::wstring m_program;
    std::wstring m_source;

    // At start-up the dialog looks for the source beside the running program: here, the test's.
    class SourceBesideTheProgram {
    public:
        SourceBesideTheProgram() : m_path(GetProgramDirectory() + L"\\" + kSourceFile)
        {
            m_made = ::GetFileAttributesW(m_path.c_str()) == INVALID_FILE_ATTRIBUTES;
            if (m_made) MainDlgState::WriteFile(m_path, "new");
        }
        ~SourceBesideTheProgram()
        {
            if (m_made) ::DeleteFileW(m_path.c_str());
        }

    private:
        std::wstring m_path;
        bool m_made = false;
    };
};

TEST_F(MainDlgState, StatusTableRowByRow)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring noRez = Folder(L"empty game");
    const std::wstring aFile = m_root + L"\\file.txt";
    WriteFile(aFile, "x");

    Run([&](CMainDlg& dlg, HWND) {
        // Without the source file, before any folder: the missing-file error, whatever the folder.
        for (const std::wstring& text : {std::wstring(), game}) {
            SetFolderText(dlg, text);
            EXPECT_EQ(StatusText(dlg), kMissingSource);
            EXPECT_EQ(Drive(dlg).Kind(), StatusError);
            EXPECT_FALSE(Drive(dlg).ReplaceEnabled());
        }
        WriteFile(m_source, "new");

        const struct {
            std::wstring text;
            StatusKind kind;
            std::wstring status;
            bool enabled;
        } rows[] = {
            {L"", StatusNeutral, kPrompt, false},
            {L"   \t ", StatusNeutral, kPrompt, false},
            {L"\"\"", StatusNeutral, kPrompt, false},
            {L"  \"\"  ", StatusNeutral, kPrompt, false},
            {game, StatusReady, kReady, true},
            {L"  \"" + game + L"\"  ", StatusReady, kReady, true},
            {game + L"\\", StatusReady, kReady, true},
            {noRez, StatusError, Reason(noRez), false},
            {aFile, StatusError, Reason(aFile), false},
            {m_root + L"\\missing", StatusError, Reason(m_root + L"\\missing"), false},
            // A quote inside the blanks keeps the blank between quote and path: not the game root.
            {L"\" " + game + L"\"", StatusError, Reason(L" " + game), false},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << row.text);
            SetFolderText(dlg, row.text);
            EXPECT_EQ(Drive(dlg).Kind(), row.kind);
            EXPECT_EQ(StatusText(dlg), row.status);
            EXPECT_EQ(Drive(dlg).ReplaceEnabled(), row.enabled);
        }
        EXPECT_FALSE(Reason(noRez).empty());
        EXPECT_EQ(Reason(aFile), L"所选路径不是有效的游戏目录。");
    });
}

// Counts what reaches a control: text sets, enable changes and paints.
struct ControlTraffic {
    int texts = 0;
    int enables = 0;
    int paints = 0;

    static LRESULT CALLBACK Count(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
    {
        auto* traffic = reinterpret_cast<ControlTraffic*>(data);
        if (msg == WM_SETTEXT) ++traffic->texts;
        if (msg == WM_ENABLE) ++traffic->enables;
        if (msg == WM_PAINT) ++traffic->paints;
        return comctl::DefSubclassProc(hwnd, msg, wParam, lParam);
    }
};

TEST_F(MainDlgState, KeystrokesThatChangeNoLineRepaintNothing)
{
    const std::wstring game = MakeGameRoot();
    WriteFile(m_source, "new");
    Run([&](CMainDlg& dlg, HWND dialog) {
        CWnd* const watched[] = {&Drive(dlg).StatusLine(), &Drive(dlg).SourceInfo(), &Drive(dlg).ReplaceButton()};
        ControlTraffic traffic[3];
        for (int i = 0; i < 3; ++i) {
            comctl::SetWindowSubclass(*watched[i], ControlTraffic::Count, 0x7E57, reinterpret_cast<DWORD_PTR>(&traffic[i]));
        }
        // From the first text to the second, with everything painted in between.
        const struct {
            std::wstring from, to;
            bool statusChanges;
        } rows[] = {
            {game, game, false},
            {game + L"\\m", game + L"\\mi", false}, // the same reason for both missing folders
            {game + L"\\mi", game, true},
            {game, game + L"\\m", true},
        };
        for (const auto& row : rows) {
            SetFolderText(dlg, row.from);
            ::UpdateWindow(dialog);
            ::RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            guitest::Pump();
            for (ControlTraffic& t : traffic) t = ControlTraffic{};
            const std::wstring status = StatusText(dlg);
            const bool enabled = Drive(dlg).ReplaceEnabled();

            SetFolderText(dlg, row.to);
            guitest::Pump();
            EXPECT_EQ(StatusText(dlg) != status, row.statusChanges);
            EXPECT_EQ(traffic[0].texts > 0 && traffic[0].paints > 0, row.statusChanges);
            if (!row.statusChanges) {
                EXPECT_EQ(traffic[0].paints, 0);
            }
            EXPECT_EQ(traffic[1].texts + traffic[1].paints, 0);
            const bool enableChanged = (Drive(dlg).ReplaceEnabled()) != enabled;
            EXPECT_EQ(traffic[2].enables > 0, enableChanged);
        }
        for (CWnd* control : watched) comctl::RemoveWindowSubclass(*control, ControlTraffic::Count, 0x7E57);
    });
}

TEST_F(MainDlgState, SourceLineShowsSizeInKilobytesOrTheMissingText)
{
    Run([&](CMainDlg& dlg, HWND) {
        const struct {
            size_t bytes;
            const wchar_t* line;
        } sizes[] = {
            {0, L"程序同目录文件 · 0.0 KB"},
            {2560, L"程序同目录文件 · 2.5 KB"},
            {1048576, L"程序同目录文件 · 1024.0 KB"},
        };
        for (const auto& s : sizes) {
            WriteFile(m_source, std::string(s.bytes, 'a'));
            dlg.RefreshState();
            EXPECT_EQ(Drive(dlg).SourceLine(), s.line);
        }
        ::DeleteFileW(m_source.c_str());
        ::CreateDirectoryW(m_source.c_str(), nullptr); // a folder of that name is no source
        dlg.RefreshState();
        EXPECT_EQ(Drive(dlg).SourceLine(), L"文件缺失：请将 TXT 与程序放在同一目录");
        EXPECT_EQ(StatusText(dlg), kMissingSource);
    });
}

TEST_F(MainDlgState, SuccessfulReplacementSavesTheFolderAndShowsTheCompletionDialog)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring target = game + L"\\" + kOptionPath + L"\\" + kSourceFile;
    WriteFile(target, "old");
    WriteFile(m_source, "new content");

    Run([&](CMainDlg& dlg, HWND dialog) {
        SetFolderText(dlg, L" \"" + game + L"\" "); // typed, not picked
        EXPECT_EQ(SavedFolder(), L"<none>");

        // Mid-replacement, from inside the swap: the dialog is busy and ignores everything else.
        bool sawBusy = false;
        const FileSystem::Hook previous =
            FileSystem::SetHook([&](FileSystem::Operation op, const std::wstring&, const std::wstring&) -> uint32_t {
                if (op != FileSystem::Operation::ReplaceFileW || sawBusy) return 0;
                sawBusy = true;
                EXPECT_TRUE(dlg.Busy());
                EXPECT_EQ(guitest::WindowText(Drive(dlg).ReplaceButton().GetSafeHwnd()), L"替换中…");
                EXPECT_EQ(StatusText(dlg), L"正在替换配置文件…");
                EXPECT_EQ(Drive(dlg).Kind(), StatusNeutral);
                EXPECT_FALSE(Drive(dlg).BrowseEnabled());
                EXPECT_FALSE(Drive(dlg).FolderBoxEnabled());
                EXPECT_FALSE(Drive(dlg).ReplaceEnabled());
                dlg.RefreshState(); // blocked: the status stays
                EXPECT_EQ(StatusText(dlg), L"正在替换配置文件…");
                dlg.OnBrowse();  // blocked: no picker appears
                dlg.OnReplace(); // blocked: no second run
                return 0;
            });
        bool completionShown = false;
        guitest::WhenWindowAppears(L"#32770", [&](HWND window) {
            completionShown = true;
            EXPECT_EQ(guitest::WindowText(window), L"替换完成");
            EXPECT_EQ(::GetWindow(window, GW_OWNER), dialog);
            EXPECT_FALSE(::IsWindowEnabled(dialog));
            EXPECT_EQ(StatusText(dlg), kDone);
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REPLACE, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Drive(dlg).ReplaceButton().GetSafeHwnd()));
        FileSystem::SetHook(previous);

        EXPECT_TRUE(sawBusy);
        EXPECT_TRUE(completionShown);
        EXPECT_FALSE(dlg.Busy());
        EXPECT_EQ(ReadFile(target), "new content");
        EXPECT_EQ(SavedFolder(), game);
        EXPECT_EQ(StatusText(dlg), kDone);
        EXPECT_EQ(Drive(dlg).Kind(), StatusSuccess);
        EXPECT_EQ(guitest::WindowText(Drive(dlg).ReplaceButton().GetSafeHwnd()), L"替换");
        EXPECT_TRUE(Drive(dlg).ReplaceEnabled());
        EXPECT_TRUE(Drive(dlg).BrowseEnabled());
        EXPECT_TRUE(Drive(dlg).FolderBoxEnabled());
    });
}

TEST_F(MainDlgState, FailedReplacementShowsTheMessageTwiceAndSavesNothing)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring target = game + L"\\" + kOptionPath + L"\\" + kSourceFile;
    WriteFile(target, "old");
    WriteFile(m_source, "new");
    // The game holds its file open without sharing: the swap fails.
    HANDLE held = ::CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    Run([&](CMainDlg& dlg, HWND dialog) {
        SetFolderText(dlg, game);
        std::wstring boxText;
        bool boxOwned = false;
        guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
            boxText = guitest::MessageBoxText(box);
            boxOwned = ::GetWindow(box, GW_OWNER) == dialog;
            guitest::PressOk(box);
        });
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_REPLACE, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Drive(dlg).ReplaceButton().GetSafeHwnd()));

        // Wine says 32; Windows' ReplaceFileW says 1175. Both carry the hint to close the game.
        const std::wstring status = StatusText(dlg);
        EXPECT_TRUE(status == ComposeErrorMessage(L"替换失败", ERROR_SHARING_VIOLATION) ||
                    status == ComposeErrorMessage(L"替换失败", ERROR_UNABLE_TO_REMOVE_REPLACED))
            << status;
        EXPECT_EQ(Drive(dlg).Kind(), StatusError);
        EXPECT_EQ(boxText, status);
        EXPECT_TRUE(boxOwned);
        EXPECT_EQ(SavedFolder(), L"<none>");
        EXPECT_TRUE(Drive(dlg).ReplaceEnabled());
    });
    ::CloseHandle(held);
    EXPECT_EQ(ReadFile(target), "old");
}

TEST_F(MainDlgState, MultiLineMessagesReachStatusAndBoxUnchanged)
{
    const std::wstring game = MakeGameRoot();
    WriteFile(m_source, "new");
    Run([&](CMainDlg& dlg, HWND dialog) {
        SetFolderText(dlg, game);
        ::DeleteFileW(m_source.c_str()); // gone after the check: the procedure's three-line text
        std::wstring boxText;
        guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
            boxText = guitest::MessageBoxText(box);
            guitest::PressOk(box);
        });
        dlg.OnReplace();
        EXPECT_EQ(std::count(boxText.begin(), boxText.end(), L'\n'), 2);
        EXPECT_EQ(StatusText(dlg), boxText);
        (void)dialog;
    });
}

TEST_F(MainDlgState, PickerSavesOnlyAValidFolderAndCancelChangesNothing)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring notGame = Folder(L"not a game");
    WriteFile(m_source, "new");

    // Types a path into the picker's name box and confirms it, or cancels.
    auto pick = [](const std::wstring& path) {
        guitest::WhenWindowAppears(L"#32770", [path](HWND picker) {
            if (path.empty()) {
                ::PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return;
            }
            HWND nameBox = ::FindWindowExW(picker, nullptr, L"ComboBoxEx32", nullptr);
            HWND edit = nameBox ? ::FindWindowExW(::FindWindowExW(nameBox, nullptr, L"ComboBox", nullptr), nullptr,
                                                  L"Edit", nullptr)
                                : nullptr;
            if (!edit) edit = ::FindWindowExW(picker, nullptr, L"Edit", nullptr);
            ASSERT_NE(edit, nullptr);
            ::SetWindowTextW(edit, path.c_str());
            ::PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
    };

    Run([&](CMainDlg& dlg, HWND) {
        pick(notGame);
        dlg.OnBrowse();
        EXPECT_EQ(dlg.ReadFolderText(), notGame);
        EXPECT_EQ(Drive(dlg).Kind(), StatusError);
        EXPECT_EQ(SavedFolder(), L"<none>");

        pick(L"");
        dlg.OnBrowse();
        EXPECT_EQ(dlg.ReadFolderText(), notGame);

        pick(game);
        dlg.OnBrowse();
        EXPECT_EQ(dlg.ReadFolderText(), game);
        EXPECT_EQ(Drive(dlg).Kind(), StatusReady);
        EXPECT_EQ(SavedFolder(), game);

        // A folder inside the game root stands for the root: shown in the box and saved.
        ClearProfile();
        pick(game + L"\\rez\\UI");
        dlg.OnBrowse();
        EXPECT_TRUE(guitest::PumpUntil([&] { return dlg.ReadFolderText() == game; })) << dlg.ReadFolderText();
        EXPECT_EQ(StatusText(dlg), kReady);
        EXPECT_EQ(SavedFolder(), game);
    });
}

TEST_F(MainDlgState, SavedFolderIsLoadedAtStartEvenWhenNoLongerValid)
{
    const std::wstring gone = m_root + L"\\uninstalled game";
    SaveFolderInProfile(gone);
    SourceBesideTheProgram source;
    CMainDlg dlg;
    guitest::RunModal(dlg, [&](HWND) {
        EXPECT_EQ(dlg.ReadFolderText(), gone);
        EXPECT_EQ(Drive(dlg).Kind(), StatusError);
        EXPECT_EQ(StatusText(dlg), Reason(gone));
    });
}

// No Windows path is longer than 32,767 characters: a longer saved value counts as none.
TEST_F(MainDlgState, SavedValueLongerThanAnyPathCountsAsAbsent)
{
    SourceBesideTheProgram source;
    const struct {
        size_t length;
        bool loaded;
    } cases[] = {{32767, true}, {32768, false}, {4000000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::wstring value = m_root + L"\\" + std::wstring(c.length - m_root.size() - 1, L'x');
        SaveFolderInProfile(value);
        CMainDlg dlg;
        guitest::RunModal(dlg, [&](HWND) {
            if (c.loaded) {
                EXPECT_EQ(dlg.ReadFolderText().substr(0, m_root.size()), m_root);
                EXPECT_EQ(Drive(dlg).Kind(), StatusError);
            } else {
                // As if nothing were saved: the detection found nothing.
                EXPECT_EQ(dlg.ReadFolderText(), L"");
                EXPECT_EQ(StatusText(dlg), kFoundNothing);
            }
        });
    }
}

// The folder text of a window taken over comes from another process: the window checks it as it
// checks typed text, whatever the saved folder, and saves nothing until it is used.
TEST_F(MainDlgState, TakenOverTextIsCheckedAsTypedText)
{
    SourceBesideTheProgram source;
    const std::wstring game = MakeGameRoot();
    const std::wstring saved = MakeGameRoot(L"saved game");
    SaveFolderInProfile(saved);
    const std::wstring above = m_root + L"\\Program Files";
    const std::wstring longest = m_root + L"\\" + std::wstring(32767 - m_root.size() - 1, L'x');
    for (const std::wstring& taken : {game, above, longest, std::wstring(L"  ") + game + L"\\rez  "}) {
        SCOPED_TRACE(testing::Message() << taken.substr(0, 80));
        CMainDlg dlg;
        dlg.StartWith(taken);
        guitest::RunModal(dlg, [&](HWND) {
            EXPECT_EQ(guitest::WindowText(Drive(dlg).FolderBox().GetSafeHwnd()), taken);
            const std::wstring reason = Reason(dlg.ReadFolderText());
            EXPECT_EQ(StatusText(dlg), reason.empty() ? std::wstring(kReady) : reason);
            EXPECT_EQ(Drive(dlg).Kind(), reason.empty() ? StatusReady : StatusError);
        });
        EXPECT_EQ(SavedFolder(), saved);
    }
}

TEST_F(MainDlgState, EnterActsOnTheFocusedButtonOnlyAndEscapeCloses)
{
    const std::wstring game = MakeGameRoot();
    WriteFile(m_source, "new");
    Run([&](CMainDlg& dlg, HWND dialog) {
        auto enterOn = [&](CWnd& control) {
            control.SetFocus();
            MSG msg{control.GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
            ::IsDialogMessageW(dialog, &msg);
        };
        SetFolderText(dlg, game);
        enterOn(Drive(dlg).FolderBox());
        EXPECT_TRUE(::IsWindowVisible(dialog));
        EXPECT_EQ(Drive(dlg).Kind(), StatusReady);

        bool pickerOpened = false;
        guitest::WhenWindowAppears(L"#32770", [&](HWND picker) {
            pickerOpened = true;
            ::PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        enterOn(Drive(dlg).BrowseButton());
        EXPECT_TRUE(pickerOpened);

        bool completion = false;
        guitest::WhenWindowAppears(L"#32770", [&](HWND window) {
            completion = guitest::WindowText(window) == L"替换完成";
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        enterOn(Drive(dlg).ReplaceButton());
        EXPECT_TRUE(completion);
        EXPECT_EQ(Drive(dlg).Kind(), StatusSuccess);

        // A contact button opens its link as a click does. Here shell32 cannot load, so the link
        // cannot open and the program says which one.
        const LoadLibraryHook saved = g_loadLibraryEx;
        g_loadLibraryEx = [](LPCWSTR name, HANDLE file, DWORD flags) WINAPI -> HMODULE {
            return _wcsicmp(name, L"shell32.dll") == 0 ? nullptr : ::LoadLibraryExW(name, file, flags);
        };
        std::wstring box;
        guitest::WhenWindowAppears(L"#32770", [&](HWND window) {
            box = guitest::MessageBoxText(window);
            guitest::PressOk(window);
        });
        enterOn(Drive(dlg).FeedbackBar().m_buttons[2]);
        g_loadLibraryEx = saved;
        EXPECT_NE(box.find(kFeedbackEntries[2].link), std::wstring::npos) << box;
        EXPECT_TRUE(::IsWindowVisible(dialog));
    });

    CMainDlg dlg;
    const INT_PTR result = guitest::RunModalThenLoop(
        dlg, [](HWND dialog) { ::PostMessageW(::GetDlgItem(dialog, IDC_BROWSE), WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(result, IDCANCEL);
}

namespace {

// Live-region announcements seen by an in-process WinEvent hook (Wine delivers no events from
// another process), counted by window.
class LiveRegionEvents {
public:
    LiveRegionEvents()
    {
        s_seen = &m_seen;
        m_hook = ::SetWinEventHook(guitest::kLiveRegionChanged, guitest::kLiveRegionChanged, nullptr, Seen,
                                   ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    ~LiveRegionEvents()
    {
        ::UnhookWinEvent(m_hook);
        s_seen = nullptr;
    }
    LiveRegionEvents(const LiveRegionEvents&) = delete;
    LiveRegionEvents& operator=(const LiveRegionEvents&) = delete;

    // The events from hwnd's client object since the last call. They come as messages: pumps until
    // the expected number has come, then a moment more for any duplicate.
    int Take(HWND hwnd, int expected)
    {
        const auto count = [&] { return static_cast<int>(std::count(m_seen.begin(), m_seen.end(), hwnd)); };
        if (expected > 0) guitest::PumpUntil([&] { return count() >= expected; });
        guitest::Pump(50);
        const int seen = count();
        m_seen.clear();
        return seen;
    }

private:
    static void CALLBACK Seen(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD)
    {
        if (s_seen && object == OBJID_CLIENT && child == CHILDID_SELF) s_seen->push_back(hwnd);
    }
    static inline std::vector<HWND>* s_seen = nullptr;
    std::vector<HWND> m_seen;
    HWINEVENTHOOK m_hook = nullptr;
};

// The live setting as it stands each time the status text changes: a screen reader reads it with
// the change, so an urgency set only after the text would come one announcement late.
class SettingAtTextChange {
public:
    SettingAtTextChange(HWND status, guitest::AccPropRecorder& recorder) : m_status(status), m_recorder(recorder)
    {
        comctl::SetWindowSubclass(status, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    ~SettingAtTextChange() { comctl::RemoveWindowSubclass(m_status, Proc, 1); }
    SettingAtTextChange(const SettingAtTextChange&) = delete;
    SettingAtTextChange& operator=(const SettingAtTextChange&) = delete;

    // The setting at the last change of text (0 for none).
    LONG last = 0;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
    {
        if (msg == WM_SETTEXT) {
            auto* self = reinterpret_cast<SettingAtTextChange*>(data);
            const auto found = self->m_recorder.liveSetting.find(hwnd);
            self->last = found == self->m_recorder.liveSetting.end() ? 0 : found->second;
        }
        return comctl::DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    HWND m_status;
    guitest::AccPropRecorder& m_recorder;
};

int Ink(const guitest::Capture& c, COLORREF colour)
{
    return static_cast<int>(std::count(c.pixels.begin(), c.pixels.end(), colour));
}

} // namespace

TEST_F(MainDlgState, EachNewStatusTextIsAnnouncedOnceAndErrorsAssertively)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring noRez = Folder(L"empty game");
    WriteFile(m_source, "new");
    ASSERT_EQ(Reason(m_root + L"\\missing"), Reason(m_root + L"\\also missing"));
    guitest::AccPropRecorder recorder;
    HWND status = nullptr;
    Run([&](CMainDlg& dlg, HWND) {
        status = Drive(dlg).StatusLine();
        LiveRegionEvents events;
        SettingAtTextChange atChange(status, recorder);
        const struct {
            std::wstring folder;
            int announced;
            LONG live; // 1 polite, 2 assertive
        } steps[] = {
            {game, 1, 1},
            {L" " + game + L" ", 0, 1}, // the same text again
            {m_root + L"\\missing", 1, 2},
            {m_root + L"\\also missing", 0, 2},
            {noRez, 1, 2},
            {L"", 1, 1},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(testing::Message() << step.folder);
            SetFolderText(dlg, step.folder);
            EXPECT_EQ(events.Take(status, step.announced), step.announced);
            EXPECT_EQ(recorder.liveSetting[status], step.live);
            if (step.announced) {
                EXPECT_EQ(atChange.last, step.live) << "urgency when the text changed";
            }
        }
        // A change of kind alone has nothing new to say.
        dlg.SetStatus(StatusError, kPrompt);
        EXPECT_EQ(events.Take(status, 0), 0);
        EXPECT_EQ(recorder.liveSetting[status], 2);
    });
    // The properties go with the window.
    EXPECT_NE(std::find(recorder.cleared.begin(), recorder.cleared.end(), status), recorder.cleared.end());
}

// Windows 7 has no live regions: the setting is refused, and the status line still shows and
// announces each new text.
TEST_F(MainDlgState, WithoutLiveRegionsTheStatusStillChanges)
{
    const std::wstring game = MakeGameRoot();
    WriteFile(m_source, "new");
    guitest::AccPropRecorder recorder(true);
    Run([&](CMainDlg& dlg, HWND) {
        HWND status = Drive(dlg).StatusLine();
        LiveRegionEvents events;
        for (const std::wstring& folder : {game, m_root + L"\\missing"}) {
            SetFolderText(dlg, folder);
            EXPECT_EQ(events.Take(status, 1), 1);
            EXPECT_EQ(recorder.liveSetting.count(status), 0u);
        }
        EXPECT_EQ(Drive(dlg).Kind(), StatusError);
    });
}

// A ready start: 替换 is the dialog's default and has the focus, and Enter (a real key) replaces. A
// start that is not ready leaves both with 选择目录: Enter opens the picker and replaces nothing.
TEST_F(MainDlgState, ReadyStartFocusesReplaceAndEnterReplaces)
{
    SourceBesideTheProgram source;
    const std::wstring game = MakeGameRoot();
    const std::wstring target = game + L"\\" + kOptionPath + L"\\" + kSourceFile;
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "ready" : "not ready");
        WriteFile(target, "old");
        SaveFolderInProfile(ready ? game : m_root + L"\\no game");
        CMainDlg dlg;
        guitest::RunModal(dlg, [&](HWND dialog) {
            CFlatButton& expected = ready ? Drive(dlg).ReplaceButton() : Drive(dlg).BrowseButton();
            CFlatButton& other = ready ? Drive(dlg).BrowseButton() : Drive(dlg).ReplaceButton();
            EXPECT_EQ(Drive(dlg).Kind(), ready ? StatusReady : StatusError);
            EXPECT_EQ(::GetFocus(), expected.GetSafeHwnd());
            EXPECT_EQ(LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)), ::GetDlgCtrlID(expected));
            EXPECT_TRUE(expected.m_default);
            EXPECT_FALSE(other.m_default);

            std::wstring opened;
            guitest::WhenWindowAppears(L"#32770", [&](HWND window) {
                const bool completion = guitest::WindowText(window) == L"替换完成";
                opened = completion ? L"completion" : L"picker";
                ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(completion ? IDOK : IDCANCEL, BN_CLICKED), 0);
            });
            guitest::PressKey(VK_RETURN, dialog);
            guitest::PumpUntil([&] { return !opened.empty() && !dlg.Busy(); });
            guitest::StopWatching();
            EXPECT_EQ(opened, ready ? L"completion" : L"picker");
            EXPECT_EQ(Drive(dlg).Kind(), ready ? StatusSuccess : StatusError);
            EXPECT_EQ(ReadFile(target), ready ? "new" : "old");
        });
    }
}

// The verdict that makes the folder ready, at once or late, moves the focus to 替换, unless the
// player is typing in the box: there it stays, and Enter there presses nothing.
TEST_F(MainDlgState, ReadyVerdictFocusesReplaceUnlessTheBoxHasTheFocus)
{
    const std::wstring game = MakeGameRoot();
    WriteFile(m_source, "new");
    for (const DWORD waitMs : {DWORD(10000), DWORD(0)}) {
        SCOPED_TRACE(waitMs ? "quick verdict" : "late verdict");
        CMainDlg::s_quickAnswerMs = waitMs;
        Run([&](CMainDlg& dlg, HWND dialog) {
            for (const bool typing : {true, false}) {
                SCOPED_TRACE(typing ? "typing in the box" : "focus on 选择目录");
                SetFolderText(dlg, L"");
                ASSERT_TRUE(guitest::PumpUntil([&] { return !dlg.Checking() && Drive(dlg).Kind() == StatusNeutral; }));
                EXPECT_EQ(LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDC_BROWSE);
                CWnd& start = typing ? static_cast<CWnd&>(Drive(dlg).FolderBox()) : Drive(dlg).BrowseButton();
                start.SetFocus();
                SetFolderText(dlg, game);
                ASSERT_TRUE(guitest::PumpUntil([&] { return Drive(dlg).Kind() == StatusReady; }));
                EXPECT_EQ(LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDC_REPLACE);
                EXPECT_EQ(::GetFocus(), typing ? Drive(dlg).FolderBox().GetSafeHwnd()
                                               : Drive(dlg).ReplaceButton().GetSafeHwnd());
            }
            bool boxShown = false;
            guitest::WhenWindowAppears(L"#32770", [&](HWND window) {
                boxShown = true;
                ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            });
            Drive(dlg).FolderBox().SetFocus();
            guitest::PressKey(VK_RETURN, dialog);
            guitest::StopWatching();
            EXPECT_FALSE(boxShown);
            EXPECT_EQ(Drive(dlg).Kind(), StatusReady);
            EXPECT_EQ(::GetFocus(), Drive(dlg).FolderBox().GetSafeHwnd());
        });
    }
}

TEST_F(MainDlgState, StatusOfAKindOnlyChangeRepaintsInTheNewColour)
{
    WriteFile(m_source, "new");
    Run([&](CMainDlg& dlg, HWND) {
        HWND status = Drive(dlg).StatusLine();
        dlg.SetStatus(StatusReady, kReady);
        guitest::Capture seen = guitest::CaptureClient(status);
        EXPECT_GT(Ink(seen, RGB(0x64, 0x74, 0x8B)), 20);
        EXPECT_EQ(Ink(seen, RGB(0xB9, 0x1C, 0x1C)), 0);

        dlg.SetStatus(StatusError, kReady);
        seen = guitest::CaptureClient(status);
        EXPECT_GT(Ink(seen, RGB(0xB9, 0x1C, 0x1C)), 20);
        EXPECT_EQ(Ink(seen, RGB(0x64, 0x74, 0x8B)), 0);
    });
}

TEST_F(MainDlgState, TabShowsTheKeyboardFocusOnBrowseAndReplace)
{
    const std::wstring game = MakeGameRoot();
    WriteFile(m_source, "new");
    Run([&](CMainDlg& dlg, HWND dialog) {
        SetFolderText(dlg, game);
        ASSERT_TRUE(Drive(dlg).ReplaceEnabled());
        ::SetCursorPos(0, 0);
        Drive(dlg).FolderBox().SetFocus();
        guitest::PressKey(VK_TAB, dialog);
        ASSERT_EQ(CWnd::GetFocus(), &Drive(dlg).BrowseButton());
        const guitest::Capture browseFocused = guitest::CaptureClient(Drive(dlg).BrowseButton());
        const guitest::Capture replacePlain = guitest::CaptureClient(Drive(dlg).ReplaceButton());

        guitest::PressKey(VK_TAB, dialog);
        ASSERT_EQ(CWnd::GetFocus(), &Drive(dlg).ReplaceButton());
        EXPECT_TRUE(guitest::CaptureClient(Drive(dlg).BrowseButton()).pixels != browseFocused.pixels);
        EXPECT_TRUE(guitest::CaptureClient(Drive(dlg).ReplaceButton()).pixels != replacePlain.pixels);
    });
}

// Focus never rests on a disabled control, and leaves only one that is disabled: neither after a
// refresh that disables 替换 while it has the focus, nor after a replacement started with Enter that fails and leaves 替换 disabled
// (the source went after the check), once its error box is closed.
TEST_F(MainDlgState, FocusLeavesControlsBeforeTheyAreDisabled)
{
    const std::wstring game = MakeGameRoot();
    WriteFile(m_source, "new");
    Run([&](CMainDlg& dlg, HWND dialog) {
        const auto focusOnAnEnabledControl = [] {
            const HWND focus = ::GetFocus();
            return focus && ::IsWindowEnabled(focus) && ::IsWindowVisible(focus);
        };
        SetFolderText(dlg, game);
        Drive(dlg).ReplaceButton().SetFocus();
        SetFolderText(dlg, m_root + L"\\missing");
        EXPECT_FALSE(Drive(dlg).ReplaceEnabled());
        EXPECT_TRUE(focusOnAnEnabledControl());
        // A control that stays enabled keeps the focus.
        SetFolderText(dlg, game);
        Drive(dlg).BrowseButton().SetFocus();
        SetFolderText(dlg, m_root + L"\\missing");
        EXPECT_EQ(::GetFocus(), Drive(dlg).BrowseButton().GetSafeHwnd());

        SetFolderText(dlg, game);
        ASSERT_TRUE(Drive(dlg).ReplaceEnabled());
        Drive(dlg).ReplaceButton().SetFocus();
        ::DeleteFileW(m_source.c_str());
        bool boxShown = false;
        guitest::WhenWindowAppears(L"#32770", [&](HWND box) {
            boxShown = true;
            guitest::PressOk(box);
        });
        // Seen from the replacement's worker: where the dialog's focus is meanwhile.
        const DWORD dialogThread = ::GetCurrentThreadId();
        HWND focusDuring = nullptr;
        const FileSystem::Hook previous =
            FileSystem::SetHook([&](FileSystem::Operation op, const std::wstring&, const std::wstring&) -> uint32_t {
                GUITHREADINFO info{};
                info.cbSize = sizeof(info);
                if (op == FileSystem::Operation::GetFileAttributesW && ::GetGUIThreadInfo(dialogThread, &info)) {
                    focusDuring = info.hwndFocus;
                }
                return 0;
            });
        MSG enter{Drive(dlg).ReplaceButton().GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        ::IsDialogMessageW(dialog, &enter);
        FileSystem::SetHook(previous);
        guitest::Pump(50);
        EXPECT_TRUE(focusDuring && ::IsWindowEnabled(focusDuring)) << "the focus stayed on a disabled control";
        EXPECT_TRUE(boxShown);
        EXPECT_EQ(Drive(dlg).Kind(), StatusError);
        EXPECT_FALSE(Drive(dlg).ReplaceEnabled());
        EXPECT_TRUE(focusOnAnEnabledControl());
    });
}
