#include "Directories.h"
#include "ReplaceConfig.h"
#include "ReplacedCopy.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

const uint64_t kSecond = 10000000;
// 2024-05-01 12:00:00.1234567 UTC, in FILETIME ticks: a TXT prepared some time ago.
const uint64_t kPrepared = 133590672001234567ull;

void SetLastWriteTime(const std::wstring& path, uint64_t ticks)
{
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time)) << GetLastError();
    CloseHandle(file);
}

class ReplacedCopy : public testing::Test {
protected:
    void SetUp() override
    {
        m_program = m_scratch.Path() + L"\\Varnelle";
        m_root = m_scratch.Path() + L"\\WeGameApps\\穿越火线";
        MakeFolders(m_program);
        MakeFolders(m_root + L"\\" + kOptionFolder);
        m_source = m_program + L"\\" + kConfigFileName;
        m_game = m_root + L"\\" + kOptionFolder + L"\\" + kConfigFileName;
        WriteBytes(m_source, "SocialFunction=1\r\nTitle=1\r\n");
        SetLastWriteTime(m_source, kPrepared);
        WriteBytes(m_game, "SocialFunction=0\r\n");
        SetLastWriteTime(m_game, kPrepared - 400ull * 24 * 3600 * kSecond);
    }

    ScratchFolder m_scratch;
    std::wstring m_program;
    std::wstring m_root;
    std::wstring m_source;
    std::wstring m_game;
};

} // namespace

// The real replacement leaves the game's file with the TXT's size and time. The answer needs no
// read of the file: it comes while another program holds the file without sharing anything.
TEST_F(ReplacedCopy, TheReplacementMakesTheGamesFileTheReplacedCopy)
{
    EXPECT_FALSE(IsAlreadyReplaced(m_source, m_game));
    const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
    ASSERT_TRUE(outcome.m_succeeded) << testing::PrintToString(outcome.m_message);
    EXPECT_TRUE(IsAlreadyReplaced(m_source, m_game));

    const HANDLE held = CreateFileW(m_game.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(IsAlreadyReplaced(m_source, m_game));
    CloseHandle(held);
}

// What became of the game's file after it was the copy: only size and time count.
TEST_F(ReplacedCopy, AGameFileRewrittenSinceIsNotTheCopy)
{
    const std::string prepared = ReadBytes(m_source);
    const struct {
        const char* name;
        std::string bytes;  // written anew when not empty
        int64_t seconds;    // the game file's time, from the TXT's
        bool replaced;
    } cases[] = {
        {"the copy as made", "", 0, true},
        {"FAT rounded it up", "", 1, true},
        {"FAT rounded it down", "", -2, true},
        {"three seconds off", "", 3, false},
        {"touched an hour later", "", 3600, false},
        {"an update wrote other bytes", "SocialFunction=0\r\nTitle=0\r\nRank=1\r\n", 0, false},
        // The content is never read: other bytes of the same size at the same time look the same.
        {"same size and time, other bytes", std::string(prepared.size(), 'x'), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CopyFileW(m_source.c_str(), m_game.c_str(), FALSE)) << GetLastError();
        if (!c.bytes.empty()) WriteBytes(m_game, c.bytes);
        SetLastWriteTime(m_game, kPrepared + uint64_t(c.seconds * int64_t(kSecond)));
        EXPECT_EQ(IsAlreadyReplaced(m_source, m_game), c.replaced);
    }

    // Written again with the same bytes: the system gives it the time of the write.
    ASSERT_TRUE(CopyFileW(m_source.c_str(), m_game.c_str(), FALSE));
    ASSERT_TRUE(IsAlreadyReplaced(m_source, m_game));
    WriteBytes(m_game, prepared);
    EXPECT_EQ(ReadBytes(m_game), prepared);
    EXPECT_FALSE(IsAlreadyReplaced(m_source, m_game));
}

TEST_F(ReplacedCopy, AnythingThatCannotBeReadIsNotTheCopy)
{
    ASSERT_TRUE(CopyFileW(m_source.c_str(), m_game.c_str(), FALSE));
    ASSERT_TRUE(IsAlreadyReplaced(m_source, m_game));
    EXPECT_FALSE(IsAlreadyReplaced(m_source + L".missing", m_game));
    EXPECT_FALSE(IsAlreadyReplaced(m_source, m_game + L".missing"));
    EXPECT_FALSE(IsAlreadyReplaced(m_source, m_root + L"\\" + kOptionFolder));

    // A folder where the game's file should be, also through a link.
    RemoveTree(m_game);
    MakeFolders(m_game);
    SetLastWriteTime(m_game, kPrepared);
    EXPECT_FALSE(IsAlreadyReplaced(m_source, m_game));
    FileStamp stamp;
    EXPECT_EQ(ReadFileStamp(m_game, stamp), uint32_t(ERROR_DIRECTORY));
    const MadeLink link(m_scratch.Path() + L"\\linked", m_game);
    ASSERT_TRUE(link.Ok());
    EXPECT_EQ(ReadFileStamp(m_scratch.Path() + L"\\linked", stamp), uint32_t(ERROR_DIRECTORY));
}

TEST_F(ReplacedCopy, ReadsSizeAndTimeAndTheSystemsCode)
{
    FileStamp stamp;
    ASSERT_EQ(ReadFileStamp(m_source, stamp), 0u);
    EXPECT_EQ(stamp.size, ReadBytes(m_source).size());
    EXPECT_EQ(stamp.lastWriteTime, kPrepared);
    EXPECT_EQ(ReadFileStamp(m_program + L"\\missing.txt", stamp), uint32_t(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ReadFileStamp(m_program + L"\\missing\\file.txt", stamp), uint32_t(ERROR_PATH_NOT_FOUND));
    // A long path reads as any other.
    const std::wstring deep = m_scratch.Path() + L"\\" + std::wstring(150, L'd') + L"\\" + std::wstring(150, L'e');
    MakeFolders(deep);
    ASSERT_TRUE(CopyFileW(m_source.c_str(), (L"\\\\?\\" + deep + L"\\copy.txt").c_str(), FALSE));
    EXPECT_TRUE(IsAlreadyReplaced(m_source, deep + L"\\copy.txt"));
}
