#include "GameDetection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <new>

#include "DetectionFixtures.h"
#include "Directories.h"
#include "GameScene.h"
#include "TestSupport.h"

namespace {

TEST(GameDetection, ProgramFolderOfIconAndUninstallValues)
{
    const struct {
        const wchar_t* value;
        const wchar_t* folder;
    } cases[] = {
        {L"\"D:\\Games\\穿越火线\\crossfire.exe\",0", L"D:\\Games\\穿越火线"},
        {L"  \"D:\\Program Files\\CF\\Uninstall.exe\" /S --lang=zh", L"D:\\Program Files\\CF"},
        {L"\"D:\\CF\\cf.ico\"", L"D:\\CF"},
        {L"D:\\CF\\TCLS\\client.exe,0", L"D:\\CF\\TCLS"},
        {L"D:\\CF\\cf.ico,-101", L"D:\\CF"},
        {L"D:\\Program Files (x86)\\CF\\uninst.EXE /S", L"D:\\Program Files (x86)\\CF"},
        {L"D:\\Program Files\\CF\\icon.dll,3", L"D:\\Program Files\\CF"},
        {L"D:\\CF\\launcher.bin,2", L"D:\\CF"},
        {L"D:\\CF\\launcher.exe.bak\\x.exe", L"D:\\CF\\launcher.exe.bak"},
        {L"\\\\server\\share\\CF\\cf.exe", L"\\\\server\\share\\CF"},
        {L"\"D:\\CF\\cf.exe", L"D:\\CF"},
        // Nothing absolute to go by.
        {L"MsiExec.exe /X{01234567-89AB-CDEF-0123-456789ABCDEF}", L""},
        {L"cf.exe,0", L""},
        {L"\"\"", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(ProgramFolderOf(c.value), c.folder);
    }
}

TEST(GameDetection, OnlyFixedDrivesAreLookedAt)
{
    // Wine makes every new drive letter fixed until its services restart: the other kinds come
    // from a stand-in for GetDriveTypeW.
    const std::map<wchar_t, uint32_t> types = {
        {L'A', DRIVE_REMOVABLE}, {L'C', DRIVE_FIXED},   {L'D', DRIVE_CDROM},   {L'E', DRIVE_FIXED},
        {L'N', DRIVE_REMOTE},    {L'R', DRIVE_RAMDISK}, {L'U', DRIVE_UNKNOWN}, {L'Z', DRIVE_FIXED},
    };
    uint32_t mask = 0;
    for (const auto& type : types) mask |= 1u << (type.first - L'A');
    mask &= ~(1u << (L'Z' - L'A')); // not in the mask: not asked
    std::vector<std::wstring> asked;
    const auto roots = FixedDriveRoots(mask, [&](const wchar_t* root) {
        asked.push_back(root);
        return types.at(root[0]);
    });
    EXPECT_EQ(roots, (std::vector<std::wstring>{L"C:\\", L"E:\\"}));
    EXPECT_EQ(asked.size(), types.size() - 1);
}

TEST(GameDetection, CandidatesComeFromTheGamesEntriesThenTheUsualFoldersOfFixedDrives)
{
    ScratchFolder scratch;
    const std::wstring drive = scratch.Path() + L"\\drive";
    MakeFolders(drive);
    TestDrive testDrive(drive);
    ASSERT_TRUE(testDrive.Ok());
    const std::wstring root = testDrive.Root();

    // Only folders on fixed drives count: the entries name the test drive, which is one.
    const std::wstring e = root + L"E";
    const UninstallEntry user(
        HKEY_CURRENT_USER, KEY_WOW64_64KEY,
        {{L"DisplayName", L"CROSSFIRE HD"}, {L"DisplayIcon", L"\"" + e + L"\\CF HD\\cf.exe\",0"}});
    const UninstallEntry machine32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY,
                                   {{L"DisplayName", L"穿越火线"},
                                    {L"InstallLocation", L" \"" + e + L"\\WeGame\\穿越火线\\\" "},
                                    {L"UninstallString", e + L"\\WeGame\\穿越火线\\TCLS\\Uninst.exe /S"}});
    const UninstallEntry unrelated(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY,
                                   {{L"DisplayName", L"Another Game"}, {L"InstallLocation", e + L"\\Another Game"}});
    const UninstallEntry relative(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY,
                                  {{L"DisplayName", L"crossfire tools"},
                                   {L"InstallLocation", L"CF"},
                                   {L"UninstallString", L"MsiExec.exe /X{0}"}});

    // Values longer than MAX_PATH and REG_EXPAND_SZ ones are read whole.
    const std::wstring longFolder = root + L"F\\" + std::wstring(300, L'x');
    SetEnvironmentVariableW(L"VARNELLE_GAMES", (root + L"G\\Games").c_str());
    const UninstallEntry long32(HKEY_CURRENT_USER, KEY_WOW64_32KEY,
                                {{L"DisplayName", L"穿越火线 CrossFire"},
                                 {L"InstallLocation", longFolder},
                                 {L"DisplayIcon", L"%VARNELLE_GAMES%\\穿越火线\\cf.exe", REG_EXPAND_SZ}});

    const std::vector<std::wstring> candidates = ListGameRootCandidates();
    const std::vector<std::wstring> fromRegistry = {e + L"\\WeGame\\穿越火线\\", e + L"\\WeGame\\穿越火线\\TCLS",
                                                    e + L"\\CF HD", longFolder, root + L"G\\Games\\穿越火线"};
    ASSERT_GE(candidates.size(), fromRegistry.size());
    EXPECT_EQ(std::vector<std::wstring>(candidates.begin(), candidates.begin() + fromRegistry.size()), fromRegistry);

    // The drive's usual folders come after every registry candidate; these are among them.
    std::vector<std::wstring> onDrive;
    for (size_t i = fromRegistry.size(); i < candidates.size(); ++i) {
        if (candidates[i].compare(0, root.size(), root) != 0) continue;
        EXPECT_GE(i, fromRegistry.size());
        onDrive.push_back(candidates[i].substr(root.size()));
    }
    for (const wchar_t* usual : {L"穿越火线", L"CrossFire", L"WeGameApps\\穿越火线", L"Program Files\\穿越火线",
                                 L"Program Files (x86)\\穿越火线", L"Program Files (x86)\\Tencent\\穿越火线"}) {
        EXPECT_EQ(std::count(onDrive.begin(), onDrive.end(), usual), 1) << usual;
    }
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), e + L"\\Another Game"), 0);
}

// Folders from the registry on any drive but a fixed one, or on a share, are dropped before
// any file question: such drives can be slow, hang or ask for a disc.
TEST(GameDetection, UninstallFoldersOffFixedDrivesAreDropped)
{
    const std::map<wchar_t, uint32_t> types = {
        {L'A', DRIVE_REMOVABLE}, {L'D', DRIVE_CDROM}, {L'N', DRIVE_REMOTE},      {L'R', DRIVE_RAMDISK},
        {L'U', DRIVE_UNKNOWN},   {L'M', DRIVE_FIXED}, {L'Q', DRIVE_NO_ROOT_DIR},
    };
    std::vector<std::wstring> asked;
    const DriveTypeQuery driveType = [&](const wchar_t* root) {
        asked.push_back(root);
        const auto it = types.find(root[0]);
        return it == types.end() ? uint32_t(DRIVE_FIXED) : it->second;
    };
    EXPECT_FALSE(OnFixedDrive(L"\\\\server\\share\\穿越火线", driveType));
    EXPECT_FALSE(OnFixedDrive(L"\\\\?\\M:\\穿越火线", driveType));
    EXPECT_FALSE(OnFixedDrive(L"//server/share/CF", driveType));
    EXPECT_TRUE(asked.empty());

    std::vector<std::unique_ptr<UninstallEntry>> made;
    for (const auto& type : types) {
        const std::wstring folder = std::wstring(1, type.first) + L":\\Games\\穿越火线";
        made.push_back(std::make_unique<UninstallEntry>(
            HKEY_CURRENT_USER, KEY_WOW64_64KEY,
            UninstallEntry::Values{{L"DisplayName", L"穿越火线"},
                                   {L"InstallLocation", folder},
                                   {L"DisplayIcon", L"\"" + folder + L"\\TCLS\\cf.exe\",0"}}));
    }
    made.push_back(std::make_unique<UninstallEntry>(
        HKEY_CURRENT_USER, KEY_WOW64_64KEY,
        UninstallEntry::Values{{L"DisplayName", L"CrossFire"},
                               {L"InstallLocation", L"\\\\server\\share\\CrossFire"},
                               {L"UninstallString", L"\"\\\\server\\share\\CrossFire\\uninst.exe\" /S"}}));
    const std::vector<std::wstring> candidates = ListGameRootCandidates(driveType);
    for (const std::wstring& candidate : candidates) {
        EXPECT_NE(candidate[0], L'\\') << candidate;
        EXPECT_EQ(driveType(candidate.substr(0, 3).c_str()), uint32_t(DRIVE_FIXED)) << candidate;
    }
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), L"M:\\Games\\穿越火线"), 1);
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), L"M:\\Games\\穿越火线\\TCLS"), 1);
}

// A failure on the detection thread, whatever it is, ends as "nothing found": the process
// goes on and the window hears that the search has finished.
TEST(GameDetection, AFailureOnTheWorkerCountsAsNothingFound)
{
    std::atomic<bool> finished{false};
    GameRootSearch search;
    search.Start([&] { finished = true; }, []() -> std::vector<std::wstring> { throw std::bad_alloc(); });
    EXPECT_TRUE(WaitFor([&] { return finished.load(); }));
    EXPECT_TRUE(search.Roots().empty());
}

TEST(GameDetection, LikelyRootsHoldTheOptionFolder)
{
    ScratchFolder scratch;
    const std::wstring game = scratch.Path() + L"\\game";
    const std::wstring other = scratch.Path() + L"\\other game";
    const std::wstring optionFile = scratch.Path() + L"\\option is a file";
    const std::wstring& oneAbove = scratch.Path();
    const std::wstring oneBelow = game + L"\\rez";
    MakeGameRoot(game);
    MakeGameRoot(other);
    MakeFolders(optionFile + L"\\rez\\UI\\Scripts");
    WriteBytes(optionFile + L"\\" + kOptionFolder, "x");

    const std::vector<std::wstring> candidates = {
        scratch.Path() + L"\\missing", optionFile, oneAbove, oneBelow, game, other};
    EXPECT_EQ(KeepLikelyGameRoots(candidates), (std::vector<std::wstring>{game, other}));
}

TEST(GameDetection, SearchHasEndedWhenItsObjectGoes)
{
    // A thread still reading a drive when the process ends can hang it under Wine.
    // The flag is shared, not captured by reference: a worker still running after the object's
    // bounded wait would otherwise write into this frame once the test has returned.
    const auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        GameRootSearch search;
        search.Start([finished] { *finished = true; });
    }
    EXPECT_TRUE(*finished);
}

} // namespace
