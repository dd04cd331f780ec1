#include "GameDetection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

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
    EXPECT_TRUE(search.Root().empty());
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

TEST(GameDetection, TheFirstGameRootIsProposedOnceEveryCandidateBeforeItHasAnswered)
{
    using A = RootAnswer;
    const RootProposal::Kind asking = RootProposal::Asking;
    const RootProposal::Kind found = RootProposal::Found;
    const RootProposal::Kind none = RootProposal::NothingFound;
    const struct {
        std::vector<A> answers;
        RootProposal::Kind kind;
        size_t index;
    } rows[] = {
        {{}, none, 0},
        {{A::No, A::No}, none, 0},
        {{A::Yes, A::Unasked, A::Asking}, found, 0},
        {{A::No, A::Yes, A::Asking, A::Yes}, found, 1},
        {{A::No, A::No, A::Yes, A::Yes}, found, 2},
        {{A::Asking, A::Yes}, asking, 0},
        {{A::Unasked, A::Yes}, asking, 0},
        {{A::No, A::Asking, A::Yes}, asking, 0},
        {{A::No, A::Asking}, asking, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.answers.size()) + " answers, index " + std::to_string(row.index));
        const RootProposal proposal = ProposeGameRoot(row.answers);
        EXPECT_EQ(proposal.kind, row.kind);
        if (row.kind == found) {
            EXPECT_EQ(proposal.index, row.index);
        }
    }
}

namespace {

// Stands in for the drives: the lookups on `hanging` wait until Release(); the others answer at
// once, yes for the candidates in `roots`. Records what was asked and how many lookups ran at once.
class FakeDrives {
public:
    FakeDrives(std::set<std::wstring> roots, std::wstring hanging)
        : m_roots(std::move(roots)), m_hanging(std::move(hanging)), m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~FakeDrives()
    {
        Release();
        ::CloseHandle(m_release);
    }
    FakeDrives(const FakeDrives&) = delete;
    FakeDrives& operator=(const FakeDrives&) = delete;

    bool Ask(const std::wstring& candidate)
    {
        const std::wstring drive = candidate.substr(0, 2);
        {
            std::lock_guard<std::mutex> locked(m_mutex);
            m_asked.push_back(candidate);
            const int onDrive = ++m_running[drive];
            ++m_total;
            m_mostOnOneDrive = std::max(m_mostOnOneDrive, onDrive);
            m_mostAtOnce = std::max(m_mostAtOnce, m_total);
        }
        if (m_hanging.find(drive) != std::wstring::npos) ::WaitForSingleObject(m_release, 30000);
        std::lock_guard<std::mutex> locked(m_mutex);
        --m_running[drive];
        --m_total;
        return m_roots.count(candidate) > 0;
    }
    void Release() { ::SetEvent(m_release); }
    std::vector<std::wstring> Asked()
    {
        std::lock_guard<std::mutex> locked(m_mutex);
        return m_asked;
    }
    int Hung()
    {
        std::lock_guard<std::mutex> locked(m_mutex);
        int hung = 0;
        for (const auto& drive : m_running) {
            if (m_hanging.find(drive.first) != std::wstring::npos) hung += drive.second;
        }
        return hung;
    }
    int MostOnOneDrive() const { return m_mostOnOneDrive; }
    int MostAtOnce() const { return m_mostAtOnce; }

private:
    std::set<std::wstring> m_roots;
    std::wstring m_hanging; // drives, "E:F:"
    HANDLE m_release;
    std::mutex m_mutex;
    std::vector<std::wstring> m_asked;
    std::map<std::wstring, int> m_running;
    int m_total = 0;
    int m_mostOnOneDrive = 0;
    int m_mostAtOnce = 0;
};

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// A hanging drive holds up only the candidates after its own: the others are asked meanwhile on
// their drives' threads, and the first game root is proposed as soon as all before it have answered.
TEST(GameDetection, AHangingDriveHoldsUpOnlyTheCandidatesAfterIt)
{
    const struct {
        const char* name;
        std::vector<std::wstring> candidates;
        std::set<std::wstring> roots;
        const wchar_t* whileHung; // the proposal while E: hangs; null: none yet
        const wchar_t* atEnd;     // once E: answers; empty: nothing found
        std::vector<std::wstring> askedWhileHung;
    } rows[] = {
        {"an uninstall entry on C: before the usual folders on E:",
         {L"C:\\Games\\CF", L"E:\\穿越火线", L"E:\\CrossFire", L"C:\\穿越火线"},
         {L"C:\\Games\\CF", L"C:\\穿越火线"}, L"C:\\Games\\CF", L"C:\\Games\\CF", {L"C:\\Games\\CF"}},
        {"a game on C: after a candidate on E:", {L"E:\\Games\\CF", L"D:\\穿越火线", L"C:\\穿越火线"},
         {L"C:\\穿越火线"}, nullptr, L"C:\\穿越火线", {L"D:\\穿越火线", L"C:\\穿越火线"}},
        {"the first of two game roots, the earlier one on E:",
         {L"C:\\a", L"E:\\b", L"C:\\c", L"E:\\d"}, {L"E:\\b", L"C:\\c"}, nullptr, L"E:\\b", {L"C:\\a", L"C:\\c"}},
        {"no game anywhere", {L"C:\\a", L"E:\\b", L"Z:\\c"}, {}, nullptr, L"", {L"C:\\a", L"Z:\\c"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto drives = std::make_shared<FakeDrives>(row.roots, L"E:");
        std::atomic<int> finished{0};
        GameRootSearch search;
        search.Start([&] { ++finished; }, [&] { return row.candidates; },
                     [drives](const std::wstring& candidate) { return drives->Ask(candidate); });
        // Every other drive's lookups have been made while E: hangs (or before it was asked).
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<std::wstring> asked = drives->Asked();
            return (row.whileHung || drives->Hung() == 1) && std::all_of(row.askedWhileHung.begin(), row.askedWhileHung.end(),
                                                     [&](const std::wstring& c) { return Contains(asked, c); });
        }));
        if (row.whileHung) {
            EXPECT_TRUE(search.Wait(10000));
            EXPECT_EQ(search.Root(), row.whileHung);
            EXPECT_LE(drives->Hung(), 1) << "the answer waited for the hanging drive";
        } else {
            EXPECT_FALSE(search.Wait(200)) << "proposed before a candidate ahead of it answered";
            EXPECT_TRUE(search.Root().empty());
        }
        drives->Release();
        ASSERT_TRUE(search.Wait(10000));
        EXPECT_EQ(search.Root(), row.atEnd);
        EXPECT_TRUE(WaitFor([&] { return finished.load() == 1; }));
        // Once the answer is in, nothing more is asked.
        if (row.whileHung) {
            EXPECT_FALSE(Contains(drives->Asked(), L"E:\\CrossFire"));
        }
    }
}

// One lookup at a time per drive, and a few threads at most however many drives hang.
TEST(GameDetection, EachDriveIsAskedOnOneThreadAndThreadsAreFew)
{
    std::vector<std::wstring> candidates;
    for (const wchar_t* drive : {L"C:", L"D:", L"E:", L"F:", L"G:", L"H:"}) {
        for (const wchar_t* folder : {L"\\a", L"\\b"}) candidates.push_back(std::wstring(drive) + folder);
    }
    const auto drives = std::make_shared<FakeDrives>(std::set<std::wstring>{}, L"C:D:E:F:G:H:");
    GameRootSearch search;
    search.Start([] {}, [&] { return candidates; },
                 [drives](const std::wstring& candidate) { return drives->Ask(candidate); });
    ASSERT_TRUE(WaitFor([&] { return drives->Hung() == 4; }));
    ::Sleep(200);
    EXPECT_EQ(drives->Hung(), 4);
    drives->Release();
    ASSERT_TRUE(search.Wait(10000));
    EXPECT_TRUE(search.Root().empty());
    EXPECT_EQ(drives->Asked().size(), candidates.size());
    EXPECT_EQ(drives->MostOnOneDrive(), 1);
    EXPECT_EQ(drives->MostAtOnce(), 4);
}

} // namespace

