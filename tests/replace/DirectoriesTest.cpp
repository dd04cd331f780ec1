#include "Directories.h"
#include "GameScene.h"
#include "SystemError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

const wchar_t kNotAGameRoot[] = L"所选路径不是有效的游戏目录。";
const wchar_t kNoOptionFolder[] = L"未找到 rez\\UI\\Scripts\\Option。请选择穿越火线游戏根目录。";

} // namespace

TEST(GetProgramDirectory, IsTheFolderOfTheRunningProgram)
{
    EXPECT_EQ(GetProgramDirectory(), OwnFolder());
}

TEST(GetProgramDirectory, EmptyWhenTheNameCannotBeRead)
{
    HookScope hook([](FileSystem::Operation op, const std::wstring&, const std::wstring&) {
        return op == FileSystem::Operation::GetModuleFileNameW ? uint32_t(ERROR_ACCESS_DENIED) : 0u;
    });
    EXPECT_EQ(GetProgramDirectory(), L"");
}

// A program file name longer than MAX_PATH is read in full. Wine's CreateProcessW refuses
// such a path, so under Wine the copy is started through Wine's own loader instead.
TEST(GetProgramDirectory, ReadsNamesLongerThanMaxPath)
{
    ScratchFolder scratch;
    const std::wstring folder =
        scratch.Path() + L"\\" + std::wstring(120, L'p') + L"\\" + std::wstring(120, L'q') + L"\\长 路径";
    MakeFolders(folder);
    const std::wstring program = folder + L"\\program_directory_probe.exe";
    ASSERT_GT(program.size(), size_t(MAX_PATH));
    ASSERT_TRUE(CopyFileW((OwnFolder() + L"\\program_directory_probe.exe").c_str(), program.c_str(), FALSE));
    const std::wstring output = scratch.Path() + L"\\answer.txt";

    wchar_t loader[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"WINELOADER", loader, MAX_PATH) != 0) {
        const std::wstring unixProgram = UnixPathOf(program);
        ASSERT_FALSE(unixProgram.empty());
        ASSERT_TRUE(StartProcess(std::wstring(L"\"") + loader + L"\" \"" + unixProgram + L"\" \"" + output + L"\""));
    } else {
        ASSERT_TRUE(StartProcess(L"\"" + program + L"\" \"" + output + L"\""));
    }
    // The probe renames its answer into place once it is complete.
    ASSERT_TRUE(WaitFor([&] { return Exists(output); }));
    const std::string bytes = ReadBytes(output);
    const std::wstring answer(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_EQ(answer, folder);
}

TEST(LocateOptionDirectory, EmptyTextNeedsNoFileSystem)
{
    int calls = 0;
    HookScope hook([&](FileSystem::Operation, const std::wstring&, const std::wstring&) {
        ++calls;
        return 0u;
    });
    std::wstring message = L"stale";
    EXPECT_FALSE(LocateOptionDirectory(L"", message));
    EXPECT_EQ(message, L"请先选择穿越火线游戏目录。");
    EXPECT_EQ(calls, 0);
}

class GameFolders : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_scratch.Path() + L"\\Program Files\\穿越火线";
        MakeGameRoot(m_root);
    }

    ScratchFolder m_scratch;
    std::wstring m_root;
};

// Every spelling of one root names the same folder.
TEST_F(GameFolders, AcceptsEverySpellingOfTheRoot)
{
    std::wstring slashed = m_root;
    for (auto& c : slashed) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    const std::wstring parent = m_scratch.Path() + L"\\Program Files";
    CurrentDirectoryScope cwd(parent);
    const std::wstring texts[] = {
        m_root,
        slashed,
        m_root + L"\\",
        m_root + L"\\\\",
        m_scratch.Path() + L"\\\\Program Files\\.\\穿越火线\\.",
        m_scratch.Path() + L"\\Program Files\\穿越火线\\rez\\..",
        L"穿越火线",
        L".\\穿越火线\\",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(testing::Message() << text);
        std::wstring message = L"stale";
        EXPECT_TRUE(LocateOptionDirectory(text, message));
        EXPECT_EQ(message, L"");
        std::wstring root;
        ASSERT_TRUE(ResolveGameRoot(text, root, message));
        // A trailing separator may stay; the folder is the same.
        if (!root.empty() && root.back() == L'\\') {
            root.pop_back();
        }
        EXPECT_EQ(root, m_root);
    }
}

TEST_F(GameFolders, RefusesWithTheReason)
{
    const std::wstring base = m_scratch.Path();
    WriteBytes(base + L"\\file.txt", "x");
    MakeFolders(base + L"\\norez");
    MakeFolders(base + L"\\noOption\\rez\\UI\\Scripts");
    MakeFolders(base + L"\\rezfile");
    WriteBytes(base + L"\\rezfile\\rez", "x");
    MakeFolders(base + L"\\optionfile\\rez\\UI\\Scripts");
    WriteBytes(base + L"\\optionfile\\rez\\UI\\Scripts\\Option", "x");

    const struct {
        std::wstring text;
        std::wstring message;
    } cases[] = {
        {base + L"\\file.txt", kNotAGameRoot},
        {base + L"\\missing", ComposeErrorMessage(L"无法访问游戏目录", ERROR_FILE_NOT_FOUND)},
        {base + L"\\missing\\deeper", ComposeErrorMessage(L"无法访问游戏目录", ERROR_PATH_NOT_FOUND)},
        {base + L"\\bad<name", ComposeErrorMessage(L"无法访问游戏目录", ERROR_INVALID_NAME)},
        {base + L"\\norez", ComposeErrorMessage(L"无法访问游戏 Option 目录", ERROR_PATH_NOT_FOUND)},
        {base + L"\\noOption", ComposeErrorMessage(L"无法访问游戏 Option 目录", ERROR_FILE_NOT_FOUND)},
        {base + L"\\rezfile", ComposeErrorMessage(L"无法访问游戏 Option 目录", ERROR_PATH_NOT_FOUND)},
        {base + L"\\optionfile", kNoOptionFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        std::wstring message;
        EXPECT_FALSE(LocateOptionDirectory(c.text, message));
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(GameFolders, UnresolvableTextIsReportedWithItsCode)
{
    HookScope hook([](FileSystem::Operation op, const std::wstring&, const std::wstring&) {
        return op == FileSystem::Operation::GetFullPathNameW ? uint32_t(ERROR_FILENAME_EXCED_RANGE) : 0u;
    });
    std::wstring message;
    EXPECT_FALSE(LocateOptionDirectory(m_root, message));
    EXPECT_EQ(message, ComposeErrorMessage(L"无法解析目录", ERROR_FILENAME_EXCED_RANGE));
}

// Without an administrator's rights the process's own rights are the limit: links are followed.
// Elevated, a link below the root is refused (Replacement.LinksInAnElevatedProcess).
TEST_F(GameFolders, FollowsLinksToTheRootAndToTheOptionFolderWhenNotElevated)
{
    ElevationScope notElevated(false);
    MadeLink rootLink(m_scratch.Path() + L"\\rootlink", m_root);
    if (!rootLink.Ok()) {
        GTEST_SKIP() << "no way to make a folder link here";
    }
    std::wstring message;
    EXPECT_TRUE(LocateOptionDirectory(m_scratch.Path() + L"\\rootlink", message)) << message;

    const std::wstring other = m_scratch.Path() + L"\\other";
    MakeFolders(other + L"\\rez\\UI\\Scripts");
    MadeLink optionLink(other + L"\\rez\\UI\\Scripts\\Option", m_root + L"\\rez\\UI\\Scripts\\Option");
    ASSERT_TRUE(optionLink.Ok());
    EXPECT_TRUE(LocateOptionDirectory(other, message)) << message;
}
