#include "Directories.h"
#include "GameRootLocator.h"
#include "SystemError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>

namespace {

const wchar_t kNotAFolder[] = L"所选路径不是有效的游戏目录。";

std::wstring Option(const std::wstring& folder)
{
    return folder + (folder.back() == L'\\' ? L"" : L"\\") + kOptionFolder;
}

// A file system made of answers; every question is written down. A path it does not know is
// not there (3), a folder it cannot list has no folders inside.
class FakeFolders {
public:
    void Folder(const std::wstring& path) { m_answers[path] = {0, true}; }
    void File(const std::wstring& path) { m_answers[path] = {0, false}; }
    void Refuse(const std::wstring& path, uint32_t code) { m_answers[path] = {code, false}; }
    void Root(const std::wstring& path)
    {
        Folder(path);
        Folder(Option(path));
    }
    void Inside(const std::wstring& folder, std::vector<std::wstring> names, uint32_t code = 0)
    {
        m_listings[folder] = {std::move(names), code};
    }

    FolderQuestions Questions()
    {
        FolderQuestions questions;
        questions.ask = [this](const std::wstring& path) {
            m_asked.push_back(path);
            const auto it = m_answers.find(path);
            return it == m_answers.end() ? PathAnswer{ERROR_PATH_NOT_FOUND, false} : it->second;
        };
        questions.listFolders = [this](const std::wstring& folder, size_t limit, std::vector<std::wstring>& names) {
            m_asked.push_back(L"list " + folder);
            m_limit = limit;
            const auto it = m_listings.find(folder);
            if (it == m_listings.end()) return 0u;
            names = it->second.first;
            return it->second.second;
        };
        return questions;
    }

    const std::vector<std::wstring>& Asked() const { return m_asked; }
    size_t Limit() const { return m_limit; }

private:
    std::map<std::wstring, PathAnswer> m_answers;
    std::map<std::wstring, std::pair<std::vector<std::wstring>, uint32_t>> m_listings;
    std::vector<std::wstring> m_asked;
    size_t m_limit = 0;
};

void ExpectLocation(const RootLocation& location, RootFinding finding, const std::wstring& root,
                    const std::wstring& message, uint32_t code = 0)
{
    EXPECT_EQ(int(location.finding), int(finding));
    EXPECT_EQ(location.root, root);
    EXPECT_EQ(location.message, message);
    EXPECT_EQ(location.code, code);
}

} // namespace

// One question for the path, then one for each folder on the way up, and no step past the
// drive's root.
TEST(LocateGameRoot, ClimbsOneQuestionAFolderUpToTheDrivesRoot)
{
    FakeFolders fake;
    fake.Folder(L"D:\\Games\\穿越火线\\rez\\UI");
    ExpectLocation(LocateGameRoot(L"D:\\Games\\穿越火线\\rez\\UI\\", fake.Questions()), RootFinding::NoGame, L"",
                   kNoGameRootText);
    const std::vector<std::wstring> climbed = {
        L"D:\\Games\\穿越火线\\rez\\UI",
        Option(L"D:\\Games\\穿越火线\\rez\\UI"),
        Option(L"D:\\Games\\穿越火线\\rez"),
        Option(L"D:\\Games\\穿越火线"),
        Option(L"D:\\Games"),
        Option(L"D:\\"),
        L"list D:\\Games\\穿越火线\\rez\\UI",
    };
    EXPECT_EQ(fake.Asked(), climbed);

    fake.Root(L"D:\\Games\\穿越火线");
    const size_t before = fake.Asked().size();
    ExpectLocation(LocateGameRoot(L"D:/Games/穿越火线/rez/UI", fake.Questions()), RootFinding::Root,
                   L"D:\\Games\\穿越火线", L"");
    EXPECT_EQ(fake.Asked().size() - before, 4u);
}

// A share's root is its drive's root; the "\\?\" forms climb as far as their plain ones.
TEST(LocateGameRoot, StopsAtTheRootOfAShareAndOfTheLongForms)
{
    const struct {
        std::wstring path;
        std::wstring lastAsked;
    } cases[] = {
        {L"\\\\server\\share\\Games\\穿越火线", Option(L"\\\\server\\share")},
        {L"\\\\server\\share", Option(L"\\\\server\\share")},
        {L"\\\\?\\UNC\\server\\share\\Games", Option(L"\\\\?\\UNC\\server\\share")},
        {L"\\\\?\\D:\\Games\\穿越火线", Option(L"\\\\?\\D:\\")},
        {L"D:\\", Option(L"D:\\")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        FakeFolders fake;
        fake.Folder(c.path);
        LocateGameRoot(c.path, fake.Questions());
        ASSERT_GE(fake.Asked().size(), 2u);
        EXPECT_EQ(fake.Asked()[fake.Asked().size() - 2], c.lastAsked);
        EXPECT_EQ(fake.Asked().back(), L"list " + c.path);
    }
}

// A file counts as the folder that holds it: crossfire.exe in the root, or the game's own TXT.
TEST(LocateGameRoot, AFileInTheRootCountsAsTheRoot)
{
    FakeFolders fake;
    fake.Root(L"D:\\穿越火线");
    fake.File(L"D:\\穿越火线\\crossfire.exe");
    const std::wstring txt = Option(L"D:\\穿越火线") + L"\\Option_SocialFunctionControl.txt";
    fake.File(txt);
    fake.File(L"D:\\setup.exe");
    ExpectLocation(LocateGameRoot(L"D:\\穿越火线\\crossfire.exe", fake.Questions()), RootFinding::Root, L"D:\\穿越火线",
                   L"");
    ExpectLocation(LocateGameRoot(txt, fake.Questions()), RootFinding::Root, L"D:\\穿越火线", L"");
    ExpectLocation(LocateGameRoot(L"D:\\setup.exe", fake.Questions()), RootFinding::NoGame, L"", kNotAFolder);
    // A file is never looked into, nor the folder that holds it.
    for (const std::wstring& asked : fake.Asked()) {
        EXPECT_NE(asked.rfind(L"list ", 0), 0u) << testing::PrintToString(asked);
    }
}

// The path's own failures, and those of the folder it names, keep the system's text and code;
// above that folder a refusal only means no game there.
TEST(LocateGameRoot, FailuresOfThePathKeepTheSystemsTextAndCode)
{
    const std::wstring path = L"D:\\Games\\穿越火线";
    for (uint32_t code : {uint32_t(ERROR_FILE_NOT_FOUND), uint32_t(ERROR_PATH_NOT_FOUND), uint32_t(ERROR_ACCESS_DENIED),
                          uint32_t(ERROR_NOT_READY), uint32_t(ERROR_BAD_NETPATH)}) {
        SCOPED_TRACE(code);
        FakeFolders fake;
        fake.Refuse(path, code);
        ExpectLocation(LocateGameRoot(path, fake.Questions()), RootFinding::Failed, L"",
                       ComposeErrorMessage(L"无法访问游戏目录", code), code);
        EXPECT_EQ(fake.Asked().size(), 1u);
    }

    FakeFolders fake;
    fake.Folder(path);
    fake.Refuse(Option(path), ERROR_ACCESS_DENIED);
    ExpectLocation(LocateGameRoot(path, fake.Questions()), RootFinding::Failed, L"",
                   ComposeErrorMessage(L"无法访问游戏 Option 目录", ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED);

    FakeFolders above;
    above.Root(L"D:\\");
    above.Folder(path);
    above.Refuse(Option(L"D:\\Games"), ERROR_ACCESS_DENIED);
    ExpectLocation(LocateGameRoot(path, above.Questions()), RootFinding::Root, L"D:\\", L"");

    FakeFolders listing;
    listing.Folder(path);
    listing.Inside(path, {}, ERROR_ACCESS_DENIED);
    ExpectLocation(LocateGameRoot(path, listing.Questions()), RootFinding::Failed, L"",
                   ComposeErrorMessage(L"无法访问游戏目录", ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED);

    FakeFolders none;
    ExpectLocation(LocateGameRoot(L"", none.Questions()), RootFinding::Failed, L"", L"请先选择穿越火线游戏目录。");
    EXPECT_TRUE(none.Asked().empty());
}

// One level down, a bounded number of folders, each one question; a refused folder is no game.
TEST(LocateGameRoot, LooksOneLevelDownForExactlyOneRoot)
{
    const std::wstring above = L"D:\\WeGameApps";
    FakeFolders fake;
    fake.Folder(above);
    fake.Refuse(Option(above + L"\\System Volume Information"), ERROR_ACCESS_DENIED);
    fake.Root(above + L"\\穿越火线");
    fake.Inside(above, {L"System Volume Information", L"英雄联盟", L"穿越火线"});
    ExpectLocation(LocateGameRoot(above, fake.Questions()), RootFinding::AboveRoot, above + L"\\穿越火线",
                   L"这是游戏根目录的上一级。游戏根目录是：D:\\WeGameApps\\穿越火线");
    EXPECT_EQ(fake.Limit(), kMaxFoldersLookedInto);
    EXPECT_EQ(fake.Asked().back(), Option(above + L"\\穿越火线"));
    EXPECT_EQ(std::count(fake.Asked().begin(), fake.Asked().end(), Option(above + L"\\英雄联盟")), 1);

    // Two games: neither is named, and the folders after the second are not asked about.
    fake.Root(above + L"\\英雄联盟");
    fake.Inside(above, {L"英雄联盟", L"穿越火线", L"后来"});
    ExpectLocation(LocateGameRoot(above, fake.Questions()), RootFinding::NoGame, L"", kNoGameRootText);
    EXPECT_EQ(fake.Asked().back(), Option(above + L"\\穿越火线"));

    // More names than asked for are not looked at.
    FakeFolders many;
    many.Folder(above);
    std::vector<std::wstring> names;
    for (size_t i = 0; i <= kMaxFoldersLookedInto; ++i) names.push_back(L"f" + std::to_wstring(i));
    many.Root(above + L"\\" + names.back());
    many.Inside(above, names);
    ExpectLocation(LocateGameRoot(above, many.Questions()), RootFinding::NoGame, L"", kNoGameRootText);
    EXPECT_EQ(std::count(many.Asked().begin(), many.Asked().end(), Option(above + L"\\" + names.back())), 0);
}

class RealGameFolders : public testing::Test {
protected:
    void SetUp() override
    {
        m_above = m_scratch.Path() + L"\\WeGameApps";
        m_root = m_above + L"\\穿越火线";
        MakeFolders(Option(m_root));
        WriteBytes(Option(m_root) + L"\\Option_SocialFunctionControl.txt", "x");
        WriteBytes(m_root + L"\\crossfire.exe", "MZ");
        MakeFolders(m_above + L"\\英雄联盟\\rez");
        WriteBytes(m_above + L"\\readme.txt", "r");
        MakeFolders(m_scratch.Path() + L"\\Empty");
        MakeFolders(Option(m_scratch.Path() + L"\\Two\\A"));
        MakeFolders(Option(m_scratch.Path() + L"\\Two\\B"));
        WriteBytes(m_scratch.Path() + L"\\notes.txt", "n");
    }

    ScratchFolder m_scratch;
    std::wstring m_above;
    std::wstring m_root;
};

// Paths as players type or paste them, on real folders.
TEST_F(RealGameFolders, FindsTheRootOfPathsOneStepOff)
{
    const std::wstring s = m_scratch.Path();
    const struct {
        std::wstring text;
        RootFinding finding;
        std::wstring root;
        std::wstring message;
        uint32_t code;
    } cases[] = {
        {m_root, RootFinding::Root, m_root, L"", 0},
        {m_root + L"\\", RootFinding::Root, m_root, L"", 0},
        {m_root + L"\\crossfire.exe", RootFinding::Root, m_root, L"", 0},
        {m_root + L"\\rez", RootFinding::Root, m_root, L"", 0},
        {m_root + L"\\rez\\UI\\", RootFinding::Root, m_root, L"", 0},
        {Option(m_root), RootFinding::Root, m_root, L"", 0},
        {Option(m_root) + L"\\Option_SocialFunctionControl.txt", RootFinding::Root, m_root, L"", 0},
        {m_above, RootFinding::AboveRoot, m_root, AboveRootText(m_root), 0},
        {m_above + L"\\英雄联盟", RootFinding::NoGame, L"", kNoGameRootText, 0},
        {m_above + L"\\readme.txt", RootFinding::NoGame, L"", kNotAFolder, 0},
        {s + L"\\Empty", RootFinding::NoGame, L"", kNoGameRootText, 0},
        {s + L"\\Two", RootFinding::NoGame, L"", kNoGameRootText, 0},
        {s + L"\\notes.txt", RootFinding::NoGame, L"", kNotAFolder, 0},
        {s + L"\\Missing", RootFinding::Failed, L"", ComposeErrorMessage(L"无法访问游戏目录", 2), 2},
        {s + L"\\Missing\\rez", RootFinding::Failed, L"", ComposeErrorMessage(L"无法访问游戏目录", 3), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        ExpectLocation(LocateGameRoot(c.text, FileSystemQuestions()), c.finding, c.root, c.message, c.code);
    }
}

TEST_F(RealGameFolders, ListsOnlyTheFoldersDirectlyInside)
{
    const FolderQuestions questions = FileSystemQuestions();
    std::vector<std::wstring> names;
    ASSERT_EQ(questions.listFolders(m_above, 10, names), 0u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"穿越火线", L"英雄联盟"}));
    ASSERT_EQ(questions.listFolders(m_above, 1, names), 0u);
    EXPECT_EQ(names.size(), 1u);
    ASSERT_EQ(questions.listFolders(m_scratch.Path() + L"\\Empty", 10, names), 0u);
    EXPECT_TRUE(names.empty());
    EXPECT_NE(questions.listFolders(m_scratch.Path() + L"\\Missing", 10, names), 0u);

    EXPECT_EQ(questions.ask(m_root).code, 0u);
    EXPECT_TRUE(questions.ask(m_root).isDirectory);
    EXPECT_FALSE(questions.ask(m_root + L"\\crossfire.exe").isDirectory);
    EXPECT_EQ(questions.ask(m_root + L"\\missing").code, uint32_t(ERROR_FILE_NOT_FOUND));
}
