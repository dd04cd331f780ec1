// Finding the game for the player: detection at start-up and folders dropped onto the dialog.
#include "MainDlgFixture.h"

#include <atomic>
#include <memory>
#include <vector>

#include "DetectionFixtures.h"
#include "FileSystem.h"
#include "SystemLibrary.h"

using namespace maintest;

class MainDlgFind : public MainDlgTest {
protected:
    void SetUp() override
    {
        MainDlgTest::SetUp();
        m_program = Folder(L"program dir");
        WriteFile(m_program + L"\\" + kSourceFile, "new");
    }

    // Starts the dialog as the program does, waits for the detection it started, then runs body
    // with the program folder pointed at m_program.
    void Start(const std::function<void(CMainDlg&, HWND)>& body)
    {
        CMainDlg dlg;
        m_app.m_pMainWnd = &dlg;
        guitest::RunModal(dlg, [&](HWND dialog) {
            EXPECT_TRUE(guitest::PumpUntil([&] { return !dlg.Detecting(); }, 60000));
            Drive(dlg).SetProgramFolder(m_program);
            dlg.RefreshState();
            body(dlg, dialog);
        });
        m_app.m_pMainWnd = nullptr;
    }

    std::wstring m_program;
};

TEST_F(MainDlgFind, StartUpShowsTheDetectedGameUnlessAFolderIsSaved)
{
    const std::wstring fromLocation = MakeGameRoot(L"games\\穿越火线");
    const std::wstring fromIcon = MakeGameRoot(L"WeGame\\CrossFire HD");
    const std::wstring fromUninstaller = MakeGameRoot(L"Tencent Games\\穿越火线");
    const std::wstring notGame = Folder(L"games\\穿越火线\\rez"); // one level below a root
    const std::wstring onDrive = Folder(L"drive");
    MakeGameRoot(L"drive\\Program Files (x86)\\Tencent\\穿越火线");
    const std::wstring gone = m_root + L"\\uninstalled";
    const std::wstring left = Folder(L"moved away"); // the old folder, its game gone

    using Entry = std::function<std::unique_ptr<UninstallEntry>()>;
    const auto entry = [](HKEY root, REGSAM view, const UninstallEntry::Values& values) -> Entry {
        return [=] { return std::make_unique<UninstallEntry>(root, view, values); };
    };
    const Entry location =
        entry(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, {{L"DisplayName", L"穿越火线"}, {L"InstallLocation", fromLocation}});
    const Entry quotedIcon =
        entry(HKEY_CURRENT_USER, KEY_WOW64_64KEY,
              {{L"DisplayName", L"CrossFire HD"}, {L"DisplayIcon", L"\"" + fromIcon + L"\\cfhd.exe\",0"}});
    const Entry uninstaller =
        entry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY,
              {{L"DisplayName", L"crossfire"}, {L"UninstallString", fromUninstaller + L"\\Uninstall.exe /S"}});
    const Entry notRoot =
        entry(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, {{L"DisplayName", L"穿越火线"}, {L"InstallLocation", notGame}});
    const Entry unrelated = entry(HKEY_CURRENT_USER, KEY_WOW64_32KEY,
                                  {{L"DisplayName", L"Another Game"}, {L"InstallLocation", fromLocation}});

    const struct {
        const char* what;
        std::vector<Entry> entries;
        bool gameOnDrive;
        std::wstring saved;
        std::wstring text; // empty: the root of the test drive's game
        StatusKind kind;
    } cases[] = {
        {"install location", {location}, false, L"", fromLocation, StatusReady},
        {"quoted icon with an index only", {quotedIcon}, false, L"", fromIcon, StatusReady},
        {"uninstaller with arguments, 32-bit view", {uninstaller}, false, L"", fromUninstaller, StatusReady},
        {"not a game root, and an unrelated entry", {notRoot, unrelated}, false, L"", L"-", StatusNeutral},
        {"usual folder on a fixed drive", {}, true, L"", L"", StatusReady},
        {"the registry before the drives", {notRoot, quotedIcon}, true, L"", fromIcon, StatusReady},
        {"a saved folder wins", {location}, true, fromIcon, fromIcon, StatusReady},
        // The game was moved: found again, shown, not yet saved.
        {"a saved folder that is gone", {location}, false, gone, fromLocation, StatusReady},
        {"a saved folder without the game", {notRoot, quotedIcon}, true, left, fromIcon, StatusReady},
        {"a saved folder that is gone, no game found", {notRoot}, false, gone, gone, StatusError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<UninstallEntry>> entries;
        for (const Entry& make : c.entries) entries.push_back(make());
        std::unique_ptr<TestDrive> drive;
        std::wstring expected = c.text == L"-" ? L"" : c.text;
        if (c.gameOnDrive) {
            drive = std::make_unique<TestDrive>(onDrive);
            ASSERT_TRUE(drive->Ok());
            if (c.text.empty()) expected = drive->Root() + L"Program Files (x86)\\Tencent\\穿越火线";
        }
        ClearProfile();
        if (!c.saved.empty()) SaveFolderInProfile(c.saved);
        std::vector<FILETIME> written;
        for (const auto& e : entries) written.push_back(e->LastWrite());

        Start([&](CMainDlg& dlg, HWND) {
            EXPECT_EQ(dlg.ReadFolderText(), expected);
            EXPECT_EQ(Drive(dlg).Kind(), c.kind);
            const std::wstring status = c.kind == StatusReady ? kReady : expected.empty() ? kFoundNothing : Reason(expected);
            EXPECT_EQ(StatusText(dlg), status);
        });
        // Detection shows a folder; it writes nothing, neither the profile nor the entries.
        EXPECT_EQ(SavedFolder(), c.saved.empty() ? L"<none>" : c.saved);
        for (size_t i = 0; i < entries.size(); ++i) {
            const FILETIME now = entries[i]->LastWrite();
            EXPECT_EQ(::CompareFileTime(&written[i], &now), 0);
        }
    }
}

// A window that took a limited one over goes on with that window's text, even one that is no game
// root and although a detection would find a game: no detection runs to replace the text.
TEST_F(MainDlgFind, TakenOverTextStaysWithoutADetection)
{
    const std::wstring game = MakeGameRoot(L"found\\穿越火线");
    const UninstallEntry entry(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY,
                               {{L"DisplayName", L"穿越火线"}, {L"InstallLocation", game}});
    const std::wstring typed = Folder(L"typed, no game root");
    CMainDlg dlg;
    dlg.StartWith(typed);
    m_app.m_pMainWnd = &dlg;
    guitest::RunModal(dlg, [&](HWND) {
        EXPECT_FALSE(dlg.Detecting()) << "a detection started";
        Drive(dlg).SetProgramFolder(m_program);
        dlg.RefreshState();
        EXPECT_TRUE(guitest::PumpUntil([&] { return StatusText(dlg) == Reason(typed); }, 60000))
            << "the text's check did not answer";
        // Whatever began after the check's verdict has ended.
        EXPECT_TRUE(guitest::PumpUntil([&] { return !dlg.Detecting(); }, 60000));
        EXPECT_EQ(dlg.ReadFolderText(), typed);
        EXPECT_EQ(StatusText(dlg), Reason(typed));
    });
    m_app.m_pMainWnd = nullptr;
    EXPECT_EQ(SavedFolder(), L"<none>");
}

// The game moved: the saved folder is gone, the uninstall entry names the new place. The found
// folder counts as typed: saved once a replacement used it.
TEST_F(MainDlgFind, MovedGameIsFoundAgainAndSavedOnceUsed)
{
    const std::wstring moved = MakeGameRoot(L"D drive\\穿越火线");
    const std::wstring gone = m_root + L"\\C drive\\穿越火线";
    const UninstallEntry entry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY,
                               {{L"DisplayName", L"穿越火线"}, {L"InstallLocation", moved}});
    SaveFolderInProfile(gone);
    Start([&](CMainDlg& dlg, HWND) {
        EXPECT_EQ(dlg.ReadFolderText(), moved);
        EXPECT_EQ(StatusText(dlg), kReady);
        EXPECT_EQ(SavedFolder(), gone);
        guitest::WhenWindowAppears(
            L"#32770", [](HWND window) { ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
        dlg.OnReplace();
        EXPECT_EQ(Drive(dlg).Kind(), StatusSuccess);
    });
    EXPECT_EQ(SavedFolder(), moved);
}

TEST_F(MainDlgFind, DroppedFolderIsTakenAsAPickedOne)
{
    const std::wstring game = MakeGameRoot();
    const std::wstring other = MakeGameRoot(L"other\\穿越火线");
    const std::wstring notGame = Folder(L"not a game");
    const std::wstring inside = other + L"\\readme.txt";
    WriteFile(inside, "x");
    const std::wstring target = other + L"\\" + kOptionPath + L"\\" + kSourceFile;
    WriteFile(target, "the game's own copy"); // another size than the prepared copy: not replaced yet

    Start([&](CMainDlg& dlg, HWND dialog) {
        // Explorer offers drops only to windows that say they take them.
        EXPECT_TRUE(::GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
        const auto drop = [&](const std::vector<std::wstring>& items) {
            ::SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(items)), 0);
        };

        // Several items: the first counts; a folder that is no game root is shown, not saved.
        drop({notGame, game});
        EXPECT_EQ(dlg.ReadFolderText(), notGame);
        EXPECT_EQ(Drive(dlg).Kind(), StatusError);
        EXPECT_EQ(StatusText(dlg), Reason(notGame));
        EXPECT_EQ(SavedFolder(), L"<none>");

        drop({game});
        EXPECT_EQ(dlg.ReadFolderText(), game);
        EXPECT_EQ(StatusText(dlg), kReady);
        EXPECT_EQ(SavedFolder(), game);

        // A file stands for its folder; posted, as Explorer does.
        ::PostMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({inside})), 0);
        EXPECT_TRUE(guitest::PumpUntil([&] { return dlg.ReadFolderText() == other; }));
        EXPECT_EQ(StatusText(dlg), kReady);
        EXPECT_EQ(SavedFolder(), other);

        // A drop during a replacement is ignored.
        bool dropped = false;
        const FileSystem::Hook previous =
            FileSystem::SetHook([&](FileSystem::Operation op, const std::wstring&, const std::wstring&) -> uint32_t {
                if (op == FileSystem::Operation::ReplaceFileW && !dropped) {
                    dropped = true;
                    drop({game});
                    EXPECT_EQ(dlg.ReadFolderText(), other);
                }
                return 0;
            });
        guitest::WhenWindowAppears(
            L"#32770", [](HWND window) { ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
        dlg.OnReplace();
        FileSystem::SetHook(previous);
        EXPECT_TRUE(dropped);
        EXPECT_EQ(dlg.ReadFolderText(), other);
        EXPECT_EQ(Drive(dlg).Kind(), StatusSuccess);
        EXPECT_EQ(SavedFolder(), other);
    });
}

// The player types before the detection's answer is handled, or while its last check of the
// found root is still under way (a slow drive): the typed text stays.
TEST_F(MainDlgFind, TextTypedBeforeTheDetectionsAnswerStays)
{
    const std::wstring detected = MakeGameRoot(L"games\\穿越火线");
    const UninstallEntry entry(HKEY_CURRENT_USER, KEY_WOW64_64KEY,
                               {{L"DisplayName", L"穿越火线"}, {L"InstallLocation", detected}});
    const std::wstring typed = m_root + L"\\typed";
    // The last check of the found root takes 1.5 s once `slow` is set.
    std::atomic<bool> slow{false};
    std::atomic<bool> checking{false};
    const FileSystem::Hook previous =
        FileSystem::SetHook([&](FileSystem::Operation op, const std::wstring& path, const std::wstring&) -> uint32_t {
            if (slow && op == FileSystem::Operation::QueryStatus && path.rfind(detected, 0) == 0) {
                checking = true;
                ::Sleep(1500);
            }
            return 0;
        });

    for (const bool slowCheck : {false, true}) {
        SCOPED_TRACE(slowCheck ? "typed during the last check" : "typed before the answer is handled");
        Start([&](CMainDlg& dlg, HWND) {
            EXPECT_EQ(dlg.ReadFolderText(), detected);
            SetFolderText(dlg, L"");
            if (slowCheck) {
                slow = true;
                CMainDlg::s_quickAnswerMs = 100;
                dlg.StartGameDetection();
                EXPECT_TRUE(guitest::PumpUntil([&] { return checking.load(); }, 60000));
                SetFolderText(dlg, typed);
            } else {
                // This thread handles no message until the text is typed: the answer waits.
                CMainDlg::s_quickAnswerMs = 0;
                dlg.StartGameDetection();
                ASSERT_TRUE(Drive(dlg).GameSearch().Wait(60000));
                ASSERT_EQ(Drive(dlg).GameSearch().Root(), detected);
                SetFolderText(dlg, typed);
            }
            EXPECT_TRUE(guitest::PumpUntil([&] { return !dlg.Detecting(); }, 60000));
            guitest::Pump(100);
            EXPECT_EQ(dlg.ReadFolderText(), typed);
        });
    }
    FileSystem::SetHook(previous);
}

TEST_F(MainDlgFind, DropIsFreedWhenShell32DoesNotLoad)
{
    const std::wstring game = MakeGameRoot();
    Start([&](CMainDlg& dlg, HWND dialog) {
        const std::wstring before = dlg.ReadFolderText();
        const LoadLibraryHook saved = g_loadLibraryEx;
        g_loadLibraryEx = [](LPCWSTR, HANDLE, DWORD) WINAPI -> HMODULE {
            ::SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        };
        const HDROP drop = MakeDrop({game});
        ::SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        g_loadLibraryEx = saved;
        // Nothing to read the names with: the drop is ignored, and its memory no longer exists.
        EXPECT_EQ(::GlobalFlags(drop), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(dlg.ReadFolderText(), before);
    });
}
