#include "FileSystem.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>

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

namespace {

// The folder "real" in scratch with two files of the same content, f.txt and g.txt.
std::wstring TwoFiles(const ScratchFolder& scratch)
{
    std::wstring real = scratch.Path() + L"\\real";
    MakeFolders(real);
    WriteBytes(real + L"\\f.txt", "x");
    WriteBytes(real + L"\\g.txt", "x");
    return real;
}

} // namespace

TEST(FileSystemStatus, FollowsLinksAndKnowsOneFileUnderTwoNames)
{
    ScratchFolder scratch;
    const std::wstring real = TwoFiles(scratch);

    bool same = false;
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", scratch.Path() + L"\\REAL\\F.TXT", same), 0u);
    EXPECT_TRUE(same);
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", real + L"\\g.txt", same), 0u);
    EXPECT_FALSE(same);
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", real + L"\\none.txt", same), uint32_t(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(same);

    MadeLink link(scratch.Path() + L"\\link", real);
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

// Windows 7 refuses the 128-bit identifier: the 64-bit index still knows one file under two names.
TEST(FileSystemStatus, KnowsOneFileUnderTwoNamesWhereThe128BitIdentifierIsRefused)
{
    ScratchFolder scratch;
    const std::wstring real = TwoFiles(scratch);
    int refused = 0;
    const Hook saved = SetHook([&](Operation operation, const std::wstring&, const std::wstring&) {
        if (operation != Operation::QueryFileId128) return 0u;
        ++refused;
        return uint32_t(ERROR_INVALID_PARAMETER);
    });
    bool same = false;
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", scratch.Path() + L"\\REAL\\F.TXT", same), 0u);
    EXPECT_TRUE(same);
    EXPECT_EQ(QuerySameFile(real + L"\\f.txt", real + L"\\g.txt", same), 0u);
    EXPECT_FALSE(same);
    SetHook(saved);
    EXPECT_GE(refused, 1);
}

// A folder path of `length` characters below `base`, in elements of at most 100 characters,
// Chinese ones among them; created.
std::wstring DeepFolder(const std::wstring& base, size_t length)
{
    std::wstring path = base;
    for (int i = 0; path.size() < length; ++i) {
        const size_t n = std::min<size_t>(length - path.size() - 1, 100);
        path += n == 0 ? std::wstring(L"e") : L"\\" + std::wstring(n, i % 2 ? L'长' : L'd');
    }
    MakeFolders(path);
    return path;
}

TEST(FileSystemTempFile, CreatesAnEmptyChrFileInAFolderOfAnyLength)
{
    ScratchFolder scratch;
    // GetTempFileNameW takes at most MAX_PATH-14 characters; longer folders get the same
    // kind of name by hand.
    const size_t limit = MAX_PATH - 14;
    for (size_t length : {limit, limit + 1, size_t(300), size_t(1000)}) {
        SCOPED_TRACE(length);
        const std::wstring folder = DeepFolder(scratch.Path() + L"\\" + std::to_wstring(length), length);
        ASSERT_EQ(folder.size(), length);
        std::wstring first, second;
        ASSERT_EQ(CreateTempFile(folder, L"chr", first), 0u);
        ASSERT_EQ(CreateTempFile(folder, L"chr", second), 0u);
        EXPECT_NE(first, second);
        for (const std::wstring& temp : {first, second}) {
            const std::wstring name = temp.substr(folder.size() + 1);
            EXPECT_EQ(temp.substr(0, folder.size() + 1), folder + L"\\");
            EXPECT_TRUE(name.size() >= 8 && name.size() <= 11) << name;
            EXPECT_EQ(CompareStringOrdinal(name.c_str(), 3, L"chr", 3, TRUE), CSTR_EQUAL);
            EXPECT_EQ(CompareStringOrdinal(name.c_str() + name.size() - 4, 4, L".tmp", 4, TRUE), CSTR_EQUAL);
            EXPECT_EQ(ReadBytes(temp), "");
        }
        EXPECT_EQ(NamesStartingWith(folder, L"chr").size(), 2u);
    }
    std::wstring temp;
    EXPECT_NE(CreateTempFile(scratch.Path() + L"\\missing", L"chr", temp), 0u);
    EXPECT_NE(CreateTempFile(DeepFolder(scratch.Path(), 400) + L"\\missing", L"chr", temp), 0u);
}

// Short paths reach Win32 as they are; longer ones absolute, cleaned and in the "\\?\" form.
TEST(FileSystemPaths, LongPathFormLiftsTheLimitOnlyWhereNeeded)
{
    ScratchFolder scratch;
    CurrentDirectoryScope cwd(scratch.Path());
    const std::wstring longName(300, L'n');
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"C:\\game\\rez", L"C:\\game\\rez"},
        {L"C:\\" + std::wstring(244, L'a'), L"C:\\" + std::wstring(244, L'a')},
        {L"C:\\" + std::wstring(245, L'a'), L"\\\\?\\C:\\" + std::wstring(245, L'a')},
        {L"C:/x/../" + longName + L"/./f", L"\\\\?\\C:\\" + longName + L"\\f"},
        {L"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\" + longName},
        {L"\\\\?\\C:\\" + longName, L"\\\\?\\C:\\" + longName},
        {longName, L"\\\\?\\" + scratch.Path() + L"\\" + longName},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LongPathForm(c.in), c.out) << c.in;
    }
}

// Every call of the replacement, in a folder of 1,000 characters.
TEST(FileSystemPaths, EveryCallTakesAFolderOfAnyLength)
{
    ScratchFolder scratch;
    const std::wstring folder = DeepFolder(scratch.Path(), 1000);
    const std::wstring source = folder + L"\\source.txt";
    const std::wstring target = folder + L"\\Option_SocialFunctionControl.txt";
    WriteBytes(source, "new");

    PathStatus status;
    ASSERT_EQ(QueryStatus(source, status), 0u);
    EXPECT_EQ(status.size, 3u);
    uint32_t attributes = 0;
    EXPECT_EQ(QueryAttributes(folder, attributes), 0u);
    bool same = true;
    EXPECT_EQ(QuerySameFile(source, target, same), uint32_t(ERROR_FILE_NOT_FOUND));

    std::wstring temp;
    ASSERT_EQ(CreateTempFile(folder, L"chr", temp), 0u);
    EXPECT_EQ(CopyOver(source, temp), 0u);
    EXPECT_EQ(SetAttributes(temp, FILE_ATTRIBUTE_NORMAL), 0u);
    EXPECT_EQ(FlushToDisk(temp), 0u);
    EXPECT_EQ(MoveWriteThrough(temp, target), 0u);
    EXPECT_EQ(ReadBytes(target), "new");

    // Wine's ReplaceFileW names a file of its own there through a MAX_PATH buffer.
    if (!RunningUnderWine()) {
        ASSERT_EQ(CreateTempFile(folder, L"chr", temp), 0u);
        EXPECT_EQ(CopyOver(source, temp), 0u);
        EXPECT_EQ(ReplaceWith(target, temp), 0u);
    }
    EXPECT_EQ(QuerySameFile(target, target, same), 0u);
    EXPECT_TRUE(same);

    std::vector<std::wstring> names;
    EXPECT_EQ(ListNames(folder, names), 0u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Option_SocialFunctionControl.txt", L"source.txt"}));
    EXPECT_EQ(RemoveFile(source), 0u);
    EXPECT_EQ(RemoveFile(target), 0u);
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(source));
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

// Each write of an elevated process, given a name that is a link to a file or a second hard link
// of one, refuses and leaves the file behind it alone. Without elevation the calls are as ever.
TEST(FileSystemLinks, ElevatedWritesRefuseLinkedFiles)
{
    ScratchFolder scratch;
    const std::wstring guarded = scratch.Path() + L"\\guarded.txt";
    const std::wstring plain = scratch.Path() + L"\\plain.txt";
    const std::wstring link = scratch.Path() + L"\\link.txt";
    const struct {
        const char* name;
        std::function<uint32_t()> call;
    } steps[] = {
        {"attributes", [&] { return SetAttributes(link, FILE_ATTRIBUTE_READONLY); }},
        {"copy onto", [&] { return CopyOver(plain, link); }},
        {"copy from", [&] { return CopyOver(link, plain); }},
        {"flush", [&] { return FlushToDisk(link); }},
        {"replace", [&] { return ReplaceWith(link, plain); }},
        {"replace with", [&] { return ReplaceWith(plain, link); }},
    };
    for (const LinkKind kind : {LinkKind::Symbolic, LinkKind::Hard}) {
        for (const auto& step : steps) {
            for (const bool elevated : {true, false}) {
                SCOPED_TRACE(testing::Message() << step.name << (kind == LinkKind::Hard ? " hard" : " symbolic")
                                                << (elevated ? " elevated" : " not elevated"));
                SetFileAttributesW(guarded.c_str(), FILE_ATTRIBUTE_NORMAL);
                WriteBytes(guarded, "guarded");
                // A swap without elevation may have left the link under this name.
                DeleteFileW(plain.c_str());
                WriteBytes(plain, "plain");
                ElevationScope scope(elevated);
                MadeLink made(link, guarded, kind);
                ASSERT_TRUE(made.Ok());
                EXPECT_EQ(CheckPlainFile(link), kLinkRefused);
                const uint32_t code = step.call();
                if (elevated) {
                    EXPECT_EQ(code, kLinkRefused);
                    EXPECT_EQ(ReadBytes(guarded), "guarded");
                    EXPECT_EQ(ReadBytes(plain), "plain");
                    EXPECT_EQ(GetFileAttributesW(guarded.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
                } else {
                    EXPECT_NE(code, kLinkRefused);
                }
                SetFileAttributesW(link.c_str(), FILE_ATTRIBUTE_NORMAL);
            }
        }
    }
    DeleteFileW(plain.c_str());
    ElevationScope elevated(true);
    EXPECT_EQ(CheckPlainFile(guarded), 0u);
    EXPECT_EQ(SetAttributes(guarded, FILE_ATTRIBUTE_READONLY), 0u);
    EXPECT_NE(GetFileAttributesW(guarded.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(guarded.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// While held, no folder of the chain can be renamed away and put back as a link; a link in the
// chain is refused.
TEST(FileSystemLinks, PinnedFoldersHoldTheirNamesAndRefuseALink)
{
    ScratchFolder scratch;
    std::wstring root;
    ASSERT_EQ(ResolveFinalPath(scratch.Path(), root), 0u);
    MakeFolders(root + L"\\a\\b");
    const std::wstring moved = root + L"\\moved";
    {
        PinnedFolders pinned;
        ASSERT_EQ(pinned.Pin(root, L"a\\b"), 0u);
        for (const std::wstring& folder : {root + L"\\a", root + L"\\a\\b"}) {
            EXPECT_FALSE(MoveFileExW(folder.c_str(), moved.c_str(), 0)) << folder;
        }
    }
    ASSERT_TRUE(MoveFileExW((root + L"\\a").c_str(), moved.c_str(), 0)) << GetLastError();
    ASSERT_TRUE(MoveFileExW(moved.c_str(), (root + L"\\a").c_str(), 0)) << GetLastError();

    MadeLink link(root + L"\\link", root + L"\\a");
    ASSERT_TRUE(link.Ok());
    const struct {
        const wchar_t* relative;
        uint32_t code;
    } cases[] = {
        {L"link\\b", kLinkRefused},
        {L"link", kLinkRefused},
        {L"a\\missing", ERROR_FILE_NOT_FOUND},
        {L"", 0},
    };
    for (const auto& c : cases) {
        PinnedFolders pinned;
        EXPECT_EQ(pinned.Pin(root, c.relative), c.code) << c.relative;
    }
}
