#include "FileSystem.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace FileSystem;

TEST(FileSystemPaths, NormalizeKeepsRootsIntact)
{
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"C:/a//b/./c/../d/", L"C:\\a\\b\\d\\"},
        {L"C:\\a\\.\\b", L"C:\\a\\b"},
        {L"C:\\", L"C:\\"},
        {L"\\\\server\\share\\x\\..\\y", L"\\\\server\\share\\y"},
        {L"//server/share/", L"\\\\server\\share\\"},
        {L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        {L"\\\\.\\C:\\a", L"\\\\.\\C:\\a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
    }
}

TEST(FileSystemPaths, AppendParentAndCompare)
{
    EXPECT_EQ(AppendPath(L"C:\\", L"rez\\UI"), L"C:\\rez\\UI");
    EXPECT_EQ(AppendPath(L"C:\\game\\", L"rez"), L"C:\\game\\rez");
    EXPECT_EQ(AppendPath(L"C:\\game", L"rez"), L"C:\\game\\rez");
    EXPECT_EQ(AppendPath(L"\\\\server\\share", L"rez"), L"\\\\server\\share\\rez");

    EXPECT_EQ(ParentPath(L"C:\\a\\b\\f.exe"), L"C:\\a\\b");
    EXPECT_EQ(ParentPath(L"C:\\f.exe"), L"C:\\");
    EXPECT_EQ(ParentPath(L"\\\\server\\share\\f.exe"), L"\\\\server\\share");

    EXPECT_EQ(ComparePaths(L"C:\\a\\b", L"C:/a//b"), 0);
    EXPECT_NE(ComparePaths(L"C:\\a\\b", L"C:\\A\\b"), 0);
    EXPECT_NE(ComparePaths(L"C:\\a\\b", L"C:\\a\\c"), 0);
}

TEST(FileSystemPaths, MakeAbsoluteUsesCurrentFolderWithoutLengthLimit)
{
    ScratchFolder scratch;
    CurrentDirectoryScope cwd(scratch.Path());
    std::wstring absolute;
    ASSERT_EQ(MakeAbsolute(L"a\\.\\b", absolute), 0u);
    EXPECT_EQ(absolute, scratch.Path() + L"\\a\\b");

    const std::wstring longText(600, L'x');
    ASSERT_EQ(MakeAbsolute(longText, absolute), 0u);
    EXPECT_EQ(absolute, scratch.Path() + L"\\" + longText);

    // GetFullPathNameW("") sets no code of its own.
    EXPECT_EQ(MakeAbsolute(L"", absolute), uint32_t(ERROR_INVALID_NAME));
}

// The codes come from the Win32 calls, not from the C runtime.
TEST(FileSystemStatus, ReportsWin32CodesAndKinds)
{
    ScratchFolder scratch;
    const std::wstring file = scratch.Path() + L"\\data.bin";
    WriteBytes(file, "12345");
    const struct {
        std::wstring path;
        uint32_t code;
        PathKind kind;
        uint64_t size;
    } cases[] = {
        {scratch.Path(), 0, PathKind::Directory, 0},
        {file, 0, PathKind::File, 5},
        {scratch.Path() + L"\\missing", ERROR_FILE_NOT_FOUND, {}, 0},
        {scratch.Path() + L"\\missing\\deeper", ERROR_PATH_NOT_FOUND, {}, 0},
        {file + L"\\below", ERROR_PATH_NOT_FOUND, {}, 0},
        {scratch.Path() + L"\\bad<name", ERROR_INVALID_NAME, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        PathStatus status;
        EXPECT_EQ(QueryStatus(c.path, status), c.code);
        uint32_t attributes = 0;
        EXPECT_EQ(QueryAttributes(c.path, attributes), c.code);
        if (c.code == 0) {
            EXPECT_EQ(status.kind, c.kind);
            EXPECT_EQ(status.size, c.size);
            EXPECT_EQ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.kind == PathKind::Directory);
        }
    }
}

TEST(FileSystemStatus, FollowsLinksAndKnowsOneFileUnderTwoNames)
{
    ScratchFolder scratch;
    const std::wstring real = scratch.Path() + L"\\real";
    MakeFolders(real);
    WriteBytes(real + L"\\f.txt", "x");
    WriteBytes(real + L"\\g.txt", "x");

    bool same = false;
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", scratch.Path() + L"\\REAL\\F.TXT", same), 0u);
    EXPECT_TRUE(same);
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", real + L"\\g.txt", same), 0u);
    EXPECT_FALSE(same);
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", real + L"\\none.txt", same),
              uint32_t(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(same);

    DirectoryLink link(scratch.Path() + L"\\link", real);
    if (!link.Ok()) {
        GTEST_SKIP() << "no way to make a folder link here";
    }
    PathStatus status;
    ASSERT_EQ(QueryStatus(scratch.Path() + L"\\link", status), 0u);
    EXPECT_EQ(status.kind, PathKind::Directory);
    ASSERT_EQ(QueryStatus(scratch.Path() + L"\\link\\f.txt", status), 0u);
    EXPECT_EQ(status.kind, PathKind::File);
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", scratch.Path() + L"\\link\\f.txt", same), 0u);
    EXPECT_TRUE(same);
}

TEST(FileSystemTempFile, CreatesAnEmptyChrFileAndRefusesOverlongFolders)
{
    ScratchFolder scratch;
    // Windows accepts at most MAX_PATH-14 characters for the folder.
    const size_t limit = MAX_PATH - 14;
    const std::wstring fits = scratch.Path() + L"\\" + std::wstring(limit - scratch.Path().size() - 1, L'f');
    const std::wstring tooLong = scratch.Path() + L"\\" + std::wstring(limit - scratch.Path().size(), L'g');
    ASSERT_EQ(fits.size(), limit);
    ASSERT_EQ(tooLong.size(), limit + 1);
    MakeFolders(fits);
    MakeFolders(tooLong);

    std::wstring temp;
    ASSERT_EQ(CreateTempFile(fits, L"chr", temp), 0u);
    EXPECT_EQ(temp.substr(0, fits.size() + 4), fits + L"\\chr");
    EXPECT_EQ(ReadBytes(temp), "");

    temp.clear();
    EXPECT_EQ(CreateTempFile(tooLong, L"chr", temp), uint32_t(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(temp, L"");
    EXPECT_TRUE(NamesStartingWith(tooLong, L"chr").empty());

    EXPECT_NE(CreateTempFile(scratch.Path() + L"\\missing", L"chr", temp), 0u);
}

TEST(FileSystemHook, InjectedCodeSkipsTheRealCallAndNoHookChangesNothing)
{
    ScratchFolder scratch;
    const std::wstring from = scratch.Path() + L"\\from.txt";
    const std::wstring to = scratch.Path() + L"\\to.txt";
    WriteBytes(from, "new");
    WriteBytes(to, "old");
    {
        std::vector<Operation> seen;
        HookScope hook([&](Operation op, const std::wstring& path, const std::wstring& other) {
            seen.push_back(op);
            EXPECT_EQ(path, from);
            EXPECT_EQ(other, to);
            return op == Operation::CopyFileW ? uint32_t(ERROR_LOCK_VIOLATION) : 0u;
        });
        EXPECT_EQ(CopyOver(from, to), uint32_t(ERROR_LOCK_VIOLATION));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
        EXPECT_EQ(ReadBytes(to), "old");
        EXPECT_EQ(seen, std::vector<Operation>{Operation::CopyFileW});
    }
    EXPECT_EQ(CopyOver(from, to), 0u);
    EXPECT_EQ(ReadBytes(to), "new");
}
