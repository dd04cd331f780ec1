#include "Directories.h"
#include "ReplaceConfig.h"
#include "GameScene.h"
#include "SystemError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <new>

using FileSystem::Operation;

namespace {

const char kOld[] = "old settings\r\n";
const char kNew[] = "SocialFunction=1\r\n称号\r\n";
const wchar_t kSuccess[] = L"替换成功，称号开关配置已恢复。";
const wchar_t kSameFile[] = L"程序文件和目标文件是同一个文件，请将程序和 TXT 放在游戏目录之外。";
const wchar_t kTargetIsFolder[] = L"目标 TXT 路径被同名目录占用，未替换文件。";

// The three-line text for a source that cannot be read, built from FormatMessageW itself.
std::wstring MissingSourceText(const std::wstring& source, uint32_t code)
{
    return L"找不到或无法读取程序同目录下的 Option_SocialFunctionControl.txt。\n" + source + L"\n" + SystemTextBeforeCode(code) +
           L"（错误码 " + std::to_wstring(code) + L"）";
}

// Records every file-system call; an action set for an operation runs in its place first.
class Calls {
public:
    using Action = std::function<uint32_t(const std::wstring& path, const std::wstring& other)>;

    Calls()
        : m_scope([this](Operation op, const std::wstring& path, const std::wstring& other) {
              m_seen.push_back(op);
              const auto it = m_actions.find(op);
              return it == m_actions.end() ? 0u : it->second(path, other);
          })
    {
        // Pauses between tries are counted, not waited for.
        m_previousPause = FileSystem::SetPauseHook([this](uint32_t ms) { m_paused += ms; });
    }
    ~Calls() { FileSystem::SetPauseHook(m_previousPause); }

    void On(Operation op, Action action) { m_actions[op] = std::move(action); }
    void Fail(Operation op, uint32_t code, int times = -1)
    {
        auto left = std::make_shared<int>(times);
        On(op,
           [code, left](const std::wstring&, const std::wstring&) { return *left != 0 && (*left)-- != 0 ? code : 0u; });
    }
    // Milliseconds of all pauses asked for.
    uint32_t Paused() const { return m_paused; }
    int Count(Operation op) const
    {
        int n = 0;
        for (Operation seen : m_seen) {
            n += seen == op;
        }
        return n;
    }
    const std::vector<Operation>& Seen() const { return m_seen; }

private:
    std::vector<Operation> m_seen;
    std::map<Operation, Action> m_actions;
    HookScope m_scope;
    FileSystem::PauseHook m_previousPause;
    uint32_t m_paused = 0;
};

} // namespace

class Replacement : public testing::Test {
protected:
    void ExpectNoTempFiles() const { EXPECT_EQ(NamesStartingWith(m_option, L"chr"), std::vector<std::wstring>()); }

    void ExpectFailureLeftTargetAlone(const ReplaceOutcome& outcome, const std::string& before) const
    {
        EXPECT_FALSE(outcome.m_succeeded);
        EXPECT_EQ(ReadBytes(m_target), before);
        ExpectNoTempFiles();
    }

    void ExpectSuccess(const ReplaceOutcome& outcome, const std::wstring& targetPath) const
    {
        EXPECT_TRUE(outcome.m_succeeded);
        EXPECT_EQ(outcome.m_message, kSuccess);
        EXPECT_EQ(outcome.m_targetPath, targetPath);
        EXPECT_EQ(ReadBytes(m_target), kNew);
        EXPECT_EQ(ReadBytes(m_source), kNew);
        ExpectNoTempFiles();
    }

    GameScene m_scene{L"Program Files\\穿越火线", L"工具 Varnelle", kOld, kNew};
    ScratchFolder& m_scratch = m_scene.scratch;
    std::wstring m_root = m_scene.root, m_option = m_scene.option, m_target = m_scene.target;
    std::wstring m_program = m_scene.program, m_source = m_scene.source;
};

TEST_F(Replacement, ReplacesAnExistingTargetThroughReplaceFile)
{
    Calls calls;
    const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
    ExpectSuccess(outcome, m_target);
    EXPECT_EQ(calls.Count(Operation::ReplaceFileW), 1);
    EXPECT_EQ(calls.Count(Operation::MoveFileExW), 0);
    EXPECT_EQ(calls.Count(Operation::FlushFileBuffers), 1);
}

TEST_F(Replacement, CreatesAMissingTargetByMoveAndReplacesItOnTheNextRun)
{
    ASSERT_TRUE(DeleteFileW(m_target.c_str()));
    {
        Calls calls;
        ExpectSuccess(ReplaceConfigFile(m_program, m_root), m_target);
        EXPECT_EQ(calls.Count(Operation::MoveFileExW), 1);
        EXPECT_EQ(calls.Count(Operation::ReplaceFileW), 0);
    }
    WriteBytes(m_source, "second version");
    Calls calls;
    const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
    EXPECT_TRUE(outcome.m_succeeded) << outcome.m_message;
    EXPECT_EQ(ReadBytes(m_target), "second version");
    EXPECT_EQ(calls.Count(Operation::ReplaceFileW), 1);
    EXPECT_EQ(calls.Count(Operation::MoveFileExW), 0);
    ExpectNoTempFiles();
}

TEST_F(Replacement, AcceptsEverySpellingOfBothFolders)
{
    std::wstring slashedRoot = m_root;
    std::wstring slashedProgram = m_program;
    for (auto* text : {&slashedRoot, &slashedProgram}) {
        for (auto& c : *text) {
            c = c == L'\\' ? L'/' : c;
        }
    }
    CurrentDirectoryScope cwd(m_scratch.Path());
    const struct {
        std::wstring root, program;
    } cases[] = {
        {slashedRoot, slashedProgram},
        {m_root + L"\\", m_program + L"\\"},
        {m_scratch.Path() + L"\\.\\Program Files\\\\穿越火线\\.", m_program + L"\\.\\"},
        {m_root + L"\\rez\\..", m_program + L"\\x\\.."},
        {L"Program Files\\穿越火线", L".\\工具 Varnelle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.root << L" | " << c.program);
        WriteBytes(m_target, kOld);
        ExpectSuccess(ReplaceConfigFile(c.program, c.root), m_target);
    }
}

// Links made for real at each place an elevated process must not go through, and at the root,
// where it must. The linked-to tree stands for a folder that only an administrator may change.
TEST_F(Replacement, LinksInAnElevatedProcess)
{
    const wchar_t kFile[] = L"rez\\UI\\Scripts\\Option\\Option_SocialFunctionControl.txt";
    const std::string kProtected = "protected\r\n";
    enum class Place { Root, Rez, Option, GameFile, GameFileHardLink, Source, SourceHardLink };
    const struct {
        const char* name;
        Place place;
        const wchar_t* refusal; // elevated; nullptr: the replacement succeeds
    } cases[] = {
        {"game root", Place::Root, nullptr},
        {"rez", Place::Rez, kLinkInGameFolderText},
        {"Option", Place::Option, kLinkInGameFolderText},
        {"game file", Place::GameFile, kLinkInGameFolderText},
        {"game file with a second name", Place::GameFileHardLink, kLinkInGameFolderText},
        {"TXT", Place::Source, kLinkedSourceText},
        {"TXT with a second name", Place::SourceHardLink, kLinkedSourceText},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const bool elevated : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (elevated ? " elevated" : " not elevated"));
            ElevationScope scope(elevated);
            const std::wstring base = m_scratch.Path() + L"\\links " + std::to_wstring(++n);
            // A whole game with a leftover of an earlier run, behind the link.
            const std::wstring real = base + L"\\protected";
            const std::wstring realFile = FileSystem::AppendPath(real, kFile);
            const std::wstring realOption = FileSystem::ParentPath(realFile);
            const std::wstring leftover = realOption + L"\\chr1A2B.tmp";
            MakeFolders(realOption);
            WriteBytes(realFile, kProtected);
            WriteBytes(leftover, "");
            // The game the player chose, the link at its place; the TXT beside the program.
            const std::wstring game = base + L"\\game";
            const std::wstring program = base + L"\\program";
            const std::wstring source = program + L"\\Option_SocialFunctionControl.txt";
            MakeFolders(program);
            std::wstring link;
            std::wstring to;
            LinkKind kind = LinkKind::Symbolic;
            switch (c.place) {
            case Place::Root:
                link = game;
                to = real;
                break;
            case Place::Rez:
                link = game + L"\\rez";
                to = real + L"\\rez";
                MakeFolders(game);
                break;
            case Place::Option:
                link = game + L"\\rez\\UI\\Scripts\\Option";
                to = realOption;
                MakeFolders(FileSystem::ParentPath(link));
                break;
            case Place::GameFileHardLink:
                kind = LinkKind::Hard;
                [[fallthrough]];
            case Place::GameFile:
                link = FileSystem::AppendPath(game, kFile);
                to = realFile;
                MakeFolders(FileSystem::ParentPath(link));
                break;
            case Place::SourceHardLink:
                kind = LinkKind::Hard;
                [[fallthrough]];
            case Place::Source:
                link = source;
                to = realFile;
                MakeFolders(FileSystem::ParentPath(FileSystem::AppendPath(game, kFile)));
                WriteBytes(FileSystem::AppendPath(game, kFile), kOld);
                break;
            }
            const bool sourceLinked = c.place == Place::Source || c.place == Place::SourceHardLink;
            if (!sourceLinked) {
                WriteBytes(source, kNew);
            }
            MadeLink made(link, to, kind);
            ASSERT_TRUE(made.Ok()) << "no way to make a link here";
            const std::wstring gameFile = FileSystem::AppendPath(game, kFile);

            std::wstring located;
            const bool folderOk = LocateOptionDirectory(game, located);
            Calls calls;
            const ReplaceOutcome outcome = ReplaceConfigFile(program, game);
            if (elevated && c.refusal != nullptr) {
                // Refused before the first write; nothing changed behind the link or before it.
                EXPECT_FALSE(outcome.m_succeeded);
                EXPECT_EQ(outcome.m_message, c.refusal);
                for (const Operation write : {Operation::GetTempFileNameW, Operation::SetFileAttributesW,
                                              Operation::DeleteFileW, Operation::FindFirstFileW}) {
                    EXPECT_EQ(calls.Count(write), 0) << static_cast<int>(write);
                }
                EXPECT_EQ(ReadBytes(realFile), kProtected);
                EXPECT_TRUE(Exists(leftover));
                EXPECT_EQ(NamesStartingWith(realOption, L"chr"), std::vector<std::wstring>{L"chr1A2B.tmp"});
                const bool folderLinked = c.place == Place::Rez || c.place == Place::Option;
                EXPECT_EQ(folderOk, !folderLinked);
                EXPECT_EQ(located, folderLinked ? kLinkInGameFolderText : L"");
                if (sourceLinked) {
                    EXPECT_EQ(ReadBytes(gameFile), kOld);
                }
                continue;
            }
            // Not elevated, the process's own rights are the limit and links are followed as ever;
            // elevated, a linked root is resolved once and the work goes on below its final path.
            EXPECT_TRUE(folderOk) << located;
            if (c.place == Place::GameFile) {
                // What ReplaceFileW makes of a linked game file is the platform's matter.
                EXPECT_NE(outcome.m_message, kLinkInGameFolderText);
                continue;
            }
            EXPECT_TRUE(outcome.m_succeeded) << outcome.m_message;
            EXPECT_EQ(ReadBytes(gameFile), sourceLinked ? kProtected : kNew);
            if (c.place == Place::Root && elevated) {
                std::wstring finalFile;
                ASSERT_EQ(FileSystem::ResolveFinalPath(realOption, finalFile), 0u);
                EXPECT_EQ(outcome.m_targetPath, finalFile + L"\\Option_SocialFunctionControl.txt");
            } else {
                EXPECT_EQ(outcome.m_targetPath, gameFile);
            }
            // A second name keeps the old content: the swap gives the game's name a new file.
            if (c.place == Place::GameFileHardLink) {
                EXPECT_EQ(ReadBytes(realFile), kProtected);
            }
            const bool sweptBehindLink = c.place == Place::Root || c.place == Place::Rez || c.place == Place::Option;
            EXPECT_EQ(Exists(leftover), !sweptBehindLink);
        }
    }
}

// A temporary file left for later is removed by name, once its folder is no longer held: an
// elevated process deletes nothing in a folder that a link has taken the place of meanwhile.
TEST_F(Replacement, LaterRemovalOfATemporaryFileKeepsOutOfALinkedFolder)
{
    const std::wstring real = m_scratch.Path() + L"\\real";
    const std::wstring linked = m_scratch.Path() + L"\\linked";
    MakeFolders(real);
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        ElevationScope scope(elevated);
        WriteBytes(real + L"\\chr1A2B.tmp", "");
        MadeLink made(linked, real);
        ASSERT_TRUE(made.Ok());
        EXPECT_EQ(RemoveTempFile(linked + L"\\chr1A2B.tmp"), !elevated);
        EXPECT_EQ(Exists(real + L"\\chr1A2B.tmp"), elevated);
    }
}

// The game installed at a drive root: one '\' between the root and rez.
TEST_F(Replacement, WorksWithADriveRootAsGameRoot)
{
    const std::wstring drive = m_scratch.Path().substr(0, 3);
    const std::wstring rez = drive + L"rez";
    if (Exists(rez)) {
        GTEST_SKIP() << "the drive root already holds rez";
    }
    struct Cleanup {
        std::wstring path;
        ~Cleanup() { RemoveTree(path); }
    } cleanup{rez};
    MakeFolders(rez + L"\\UI\\Scripts\\Option");
    const std::wstring target = rez + L"\\UI\\Scripts\\Option\\Option_SocialFunctionControl.txt";
    for (const std::wstring& text : {drive, drive.substr(0, 2) + L"/"}) {
        SCOPED_TRACE(testing::Message() << text);
        const ReplaceOutcome outcome = ReplaceConfigFile(m_program, text);
        EXPECT_TRUE(outcome.m_succeeded) << outcome.m_message;
        EXPECT_EQ(outcome.m_targetPath, target);
        EXPECT_EQ(ReadBytes(target), kNew);
        EXPECT_TRUE(NamesStartingWith(rez + L"\\UI\\Scripts\\Option", L"chr").empty());
    }
}

// Every check before the temporary file: nothing is written and the target stays.
TEST_F(Replacement, RefusesBeforeWritingAnything)
{
    const std::wstring missingProgram = m_scratch.Path() + L"\\absent";
    std::wstring upperOption = m_option;
    CharUpperW(&upperOption[0]);
    int resolveCalls = 0;

    const struct {
        const char* name;
        std::function<void(Calls&)> prepare;
        std::wstring program, root;
        std::wstring message, targetPath;
    } cases[] = {
        {"empty root", nullptr, m_program, L"", L"请先选择穿越火线游戏目录。", L""},
        {"missing root", nullptr, m_program, m_scratch.Path() + L"\\none",
         ComposeErrorMessage(L"无法访问游戏目录", ERROR_FILE_NOT_FOUND), L""},
        {"root unresolvable the second time",
         [&](Calls& calls) {
             calls.On(Operation::GetFullPathNameW, [&](const std::wstring&, const std::wstring&) {
                 return ++resolveCalls == 2 ? uint32_t(ERROR_FILENAME_EXCED_RANGE) : 0u;
             });
         },
         m_program, m_root, ComposeErrorMessage(L"无法解析游戏目录", ERROR_FILENAME_EXCED_RANGE), L""},
        {"empty program folder", nullptr, L"", m_root, L"无法确定程序所在目录。", m_target},
        {"program folder unresolvable",
         [&](Calls& calls) {
             calls.On(Operation::GetFullPathNameW, [&](const std::wstring& path, const std::wstring&) {
                 return path == m_program ? uint32_t(ERROR_FILENAME_EXCED_RANGE) : 0u;
             });
         },
         m_program, m_root, ComposeErrorMessage(L"无法解析程序目录", ERROR_FILENAME_EXCED_RANGE), m_target},
        {"missing source", [&](Calls&) { DeleteFileW(m_source.c_str()); }, m_program, m_root,
         MissingSourceText(m_source, ERROR_FILE_NOT_FOUND), m_target},
        {"missing program folder", nullptr, missingProgram, m_root,
         MissingSourceText(missingProgram + L"\\Option_SocialFunctionControl.txt", ERROR_PATH_NOT_FOUND), m_target},
        {"source is a folder",
         [&](Calls&) {
             DeleteFileW(m_source.c_str());
             MakeFolders(m_source);
         },
         m_program, m_root, MissingSourceText(m_source, ERROR_DIRECTORY), m_target},
        {"program in the option folder", nullptr, m_option, m_root, kSameFile, m_target},
        {"program in the option folder, other letter case", nullptr, upperOption, m_root, kSameFile, m_target},
        {"program in the option folder, identity unreadable",
         [&](Calls& calls) { calls.Fail(Operation::QuerySameFile, ERROR_ACCESS_DENIED); }, m_option, m_root, kSameFile,
         m_target},
        {"target unreadable",
         [&](Calls& calls) {
             calls.On(Operation::GetFileAttributesW, [&](const std::wstring& path, const std::wstring&) {
                 return path == m_target ? uint32_t(ERROR_ACCESS_DENIED) : 0u;
             });
         },
         m_program, m_root, ComposeErrorMessage(L"无法检查目标文件", ERROR_ACCESS_DENIED), m_target},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(upperOption, m_option);
        resolveCalls = 0;
        RemoveTree(m_source);
        WriteBytes(m_source, kNew);
        std::string before = kOld;
        Calls calls;
        if (c.prepare) {
            c.prepare(calls);
        }
        const ReplaceOutcome outcome = ReplaceConfigFile(c.program, c.root);
        EXPECT_EQ(outcome.m_message, c.message);
        EXPECT_EQ(outcome.m_targetPath, c.targetPath);
        EXPECT_EQ(calls.Count(Operation::GetTempFileNameW), 0);
        ExpectFailureLeftTargetAlone(outcome, before);
        if (c.root.empty()) {
            EXPECT_TRUE(calls.Seen().empty());
        }
    }
}

TEST_F(Replacement, RefusesWhenTheProgramFolderLinksToTheOptionFolder)
{
    const std::wstring link = m_scratch.Path() + L"\\tool";
    MadeLink made(link, m_option);
    if (!made.Ok()) {
        GTEST_SKIP() << "no way to make a folder link here";
    }
    const ReplaceOutcome outcome = ReplaceConfigFile(link, m_root);
    EXPECT_EQ(outcome.m_message, kSameFile);
    ExpectFailureLeftTargetAlone(outcome, kOld);
}

// Wine would move a folder aside inside ReplaceFileW; the check must stop before.
TEST_F(Replacement, RefusesAFolderInPlaceOfTheTarget)
{
    ASSERT_TRUE(DeleteFileW(m_target.c_str()));
    MakeFolders(m_target);
    WriteBytes(m_target + L"\\inside.txt", "kept");
    Calls calls;
    const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
    EXPECT_FALSE(outcome.m_succeeded);
    EXPECT_EQ(outcome.m_message, kTargetIsFolder);
    EXPECT_EQ(outcome.m_targetPath, m_target);
    EXPECT_EQ(calls.Count(Operation::GetTempFileNameW), 0);
    EXPECT_EQ(ReadBytes(m_target + L"\\inside.txt"), "kept");
    ExpectNoTempFiles();
}

// A failed step after the temporary file exists removes it and leaves the target as it was.
TEST_F(Replacement, InjectedFailuresWhileWriting)
{
    const struct {
        Operation op;
        uint32_t code;
        const wchar_t* prefix;
        bool targetPresent;
    } cases[] = {
        {Operation::GetTempFileNameW, ERROR_ACCESS_DENIED, L"无法在目标目录创建临时文件", true},
        {Operation::CopyFileW, ERROR_DISK_FULL, L"无法复制文件", true},
        {Operation::SetFileAttributesW, ERROR_ACCESS_DENIED, L"无法设置临时文件属性", true},
        {Operation::FlushFileBuffers, ERROR_DISK_FULL, L"无法复制文件", true},
        {Operation::ReplaceFileW, ERROR_LOCK_VIOLATION, L"替换失败", true},
        {Operation::ReplaceFileW, ERROR_PRIVILEGE_NOT_HELD, L"替换失败", true},
        // The target is still in place: nothing to recover, the copy goes.
        {Operation::ReplaceFileW, ERROR_UNABLE_TO_MOVE_REPLACEMENT, L"替换失败", true},
        {Operation::MoveFileExW, ERROR_ACCESS_DENIED, L"替换失败", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.op) << " " << c.code);
        if (c.targetPresent) {
            WriteBytes(m_target, kOld);
        } else {
            DeleteFileW(m_target.c_str());
        }
        Calls calls;
        calls.Fail(c.op, c.code);
        const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
        EXPECT_EQ(outcome.m_message, ComposeErrorMessage(c.prefix, c.code));
        EXPECT_EQ(outcome.m_targetPath, m_target);
        ExpectFailureLeftTargetAlone(outcome, c.targetPresent ? kOld : "<missing>");
        EXPECT_EQ(calls.Count(Operation::DeleteFileW), c.op == Operation::GetTempFileNameW ? 0 : 1);
    }
}

TEST_F(Replacement, RealFailuresAtTheSwap)
{
    // A holder that does not share deletion: Wine says 32; Windows' ReplaceFileW says 1175.
    const struct {
        const char* name;
        DWORD share;      // a handle held on the target while replacing, unless ~0
        DWORD attributes; // the target's attributes
        std::vector<uint32_t> codes;
    } cases[] = {
        {"held open without sharing",
         0,
         FILE_ATTRIBUTE_NORMAL,
         {ERROR_SHARING_VIOLATION, ERROR_UNABLE_TO_REMOVE_REPLACED}},
        {"held open sharing all but deletion",
         FILE_SHARE_READ | FILE_SHARE_WRITE,
         FILE_ATTRIBUTE_NORMAL,
         {ERROR_SHARING_VIOLATION, ERROR_UNABLE_TO_REMOVE_REPLACED}},
        // The mark is cleared for the swap; the swap fails, and the old file gets it back.
        {"read-only, held open without sharing",
         0,
         FILE_ATTRIBUTE_READONLY,
         {ERROR_SHARING_VIOLATION, ERROR_UNABLE_TO_REMOVE_REPLACED}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFileAttributesW(m_target.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(m_target, kOld);
        SetFileAttributesW(m_target.c_str(), c.attributes);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.share != ~DWORD(0)) {
            held = CreateFileW(m_target.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
        }
        EXPECT_EQ(GetFileAttributesW(m_target.c_str()) & FILE_ATTRIBUTE_READONLY,
                  c.attributes & FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(m_target.c_str(), FILE_ATTRIBUTE_NORMAL);
        bool known = false;
        for (uint32_t code : c.codes) {
            known = known || outcome.m_message == ComposeErrorMessage(L"替换失败", code);
        }
        EXPECT_TRUE(known) << outcome.m_message;
        ExpectFailureLeftTargetAlone(outcome, kOld);
        // Whoever holds the game's file, the user is told to close it.
        if (c.codes[0] == ERROR_SHARING_VIOLATION) {
            const std::wstring hint = L"）。请先退出游戏及占用该文件的程序，然后重试。";
            EXPECT_EQ(outcome.m_message.substr(outcome.m_message.size() - hint.size()), hint);
        }
    }
}

// ReplaceFileW refuses a read-only file (5, on Windows and in Wine alike): the mark goes for
// the swap and is back on the new file, which keeps the launcher from reverting it.
TEST_F(Replacement, ReplacesAReadOnlyGameFileAndKeepsItReadOnly)
{
    for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)}) {
        SCOPED_TRACE(attributes);
        SetFileAttributesW(m_target.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(m_target, kOld);
        ASSERT_TRUE(SetFileAttributesW(m_target.c_str(), attributes));
        const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
        const DWORD after = GetFileAttributesW(m_target.c_str());
        SetFileAttributesW(m_target.c_str(), FILE_ATTRIBUTE_NORMAL);
        ExpectSuccess(outcome, m_target);
        ASSERT_NE(after, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(after & FILE_ATTRIBUTE_READONLY) << after;
    }
}

// Every step takes its retries from one budget of about three seconds: a file held for good
// is reported within a few seconds, however many steps meet it.
TEST_F(Replacement, OneBudgetForEveryRetryOfAReplacement)
{
    Calls calls;
    calls.Fail(Operation::CopyFileW, ERROR_SHARING_VIOLATION, 10);
    calls.Fail(Operation::ReplaceFileW, ERROR_SHARING_VIOLATION);
    calls.Fail(Operation::DeleteFileW, ERROR_SHARING_VIOLATION);
    const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
    EXPECT_EQ(outcome.m_message, ComposeErrorMessage(L"替换失败", ERROR_SHARING_VIOLATION));
    EXPECT_EQ(calls.Paused(), RetryBudget::kMilliseconds);
    EXPECT_EQ(calls.Count(Operation::CopyFileW), 11);
    // Nothing left for the removal: one try, and the outcome names the file for a later one.
    EXPECT_EQ(calls.Count(Operation::DeleteFileW), 1);
    EXPECT_TRUE(Exists(outcome.m_strayTempPath));
}

// Slow tries count too: a refusal that itself takes 400 ms is not tried for the pauses' three
// seconds on top of its own time.
TEST_F(Replacement, TheBudgetCountsTheTimeOfSlowTries)
{
    Calls calls;
    calls.On(Operation::ReplaceFileW, [](const std::wstring&, const std::wstring&) {
        Sleep(400);
        return uint32_t(ERROR_SHARING_VIOLATION);
    });
    const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
    EXPECT_EQ(outcome.m_message, ComposeErrorMessage(L"替换失败", ERROR_SHARING_VIOLATION));
    // By the pauses alone it would be tried 18 times (over 7 s); by the clock about 8.
    EXPECT_LE(calls.Count(Operation::ReplaceFileW), 12);
    EXPECT_LT(calls.Paused(), RetryBudget::kMilliseconds);
}

// Another program creates the target between the check and the move: no replace flag, so
// the move fails and the other file stays.
TEST_F(Replacement, MoveDoesNotOverwriteATargetThatAppearedMeanwhile)
{
    ASSERT_TRUE(DeleteFileW(m_target.c_str()));
    Calls calls;
    calls.On(Operation::MoveFileExW, [&](const std::wstring&, const std::wstring&) {
        WriteBytes(m_target, "from elsewhere");
        return 0u;
    });
    const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
    EXPECT_EQ(outcome.m_message, ComposeErrorMessage(L"替换失败", ERROR_ALREADY_EXISTS));
    ExpectFailureLeftTargetAlone(outcome, "from elsewhere");
}

// Game roots past MAX_PATH, down to where GetTempFileNameW can no longer name the copy.
TEST_F(Replacement, GameRootsOfAnyLength)
{
    const std::wstring tail = std::wstring(L"\\") + kOptionPath;
    for (size_t length : {MAX_PATH - 14 + 1 - tail.size(), size_t(300), size_t(1000)}) {
        SCOPED_TRACE(length);
        std::wstring root = m_scratch.Path() + L"\\" + std::to_wstring(length);
        for (int i = 0; root.size() < length; ++i) {
            const size_t n = std::min<size_t>(length - root.size() - 1, 100);
            root += n == 0 ? std::wstring(L"e") : L"\\" + std::wstring(n, i % 2 ? L'火' : L'd');
        }
        m_option = MakeGameRoot(root);
        m_target = m_option + L"\\" + kTxtName;

        // No file yet: the copy is moved into place.
        ExpectSuccess(ReplaceConfigFile(m_program, root), m_target);
        // Wine's ReplaceFileW names a file of its own in the folder through a MAX_PATH buffer
        // and fails (or worse) in folders this deep; Windows takes them in the long form.
        if (RunningUnderWine()) {
            continue;
        }
        WriteBytes(m_target, kOld);
        ExpectSuccess(ReplaceConfigFile(m_program, root), m_target);
    }
}

// ReplaceFileW without a backup can fail after the game's file has left its name; the new
// content is then put in place by a move instead of being deleted with the temporary file.
TEST_F(Replacement, RecoversATargetLostByTheSwap)
{
    const std::wstring aside = m_option + L"\\moved aside";
    const struct {
        uint32_t code;
        std::function<void()> lose;
    } cases[] = {
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, [&] { DeleteFileW(m_target.c_str()); }},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, [&] { MoveFileW(m_target.c_str(), aside.c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        WriteBytes(m_target, kOld);
        DeleteFileW(aside.c_str());
        Calls calls;
        calls.On(Operation::ReplaceFileW, [&](const std::wstring&, const std::wstring&) {
            c.lose();
            return c.code;
        });
        ExpectSuccess(ReplaceConfigFile(m_program, m_root), m_target);
        EXPECT_EQ(calls.Count(Operation::MoveFileExW), 1);
    }
}

TEST_F(Replacement, KeepsTheOnlyCopyWhenTheRecoveryMoveFailsToo)
{
    Calls calls;
    calls.On(Operation::ReplaceFileW, [&](const std::wstring&, const std::wstring&) {
        DeleteFileW(m_target.c_str());
        return uint32_t(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    });
    calls.Fail(Operation::MoveFileExW, ERROR_ACCESS_DENIED);
    const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
    EXPECT_FALSE(outcome.m_succeeded);
    EXPECT_FALSE(Exists(m_target));
    const std::vector<std::wstring> kept = NamesStartingWith(m_option, L"chr");
    ASSERT_EQ(kept.size(), 1u);
    const std::wstring keptPath = m_option + L"\\" + kept[0];
    EXPECT_EQ(ReadBytes(keptPath), kNew);
    EXPECT_EQ(calls.Count(Operation::DeleteFileW), 0);
    // The user learns where the new content is and how to put it in place, with both codes.
    EXPECT_EQ(outcome.m_message, L"替换失败，游戏的配置文件未能放回原处（错误码 1176，恢复时错误码 5）。\n"
                                 L"新内容保存在：\n" +
                                     keptPath +
                                     L"\n"
                                     L"请将此文件重命名为 Option_SocialFunctionControl.txt，或用 WeGame 修复游戏。");

    // The next run sweeps it: the prepared file beside the program holds the same content, which
    // that run puts in place (here its move fails too, with no game's file left to lose).
    const ReplaceOutcome again = ReplaceConfigFile(m_program, m_root);
    EXPECT_EQ(again.m_message, ComposeErrorMessage(L"替换失败", ERROR_ACCESS_DENIED));
    ExpectNoTempFiles();
}

// ReplaceFileW fails with 2 when the game's file left between the check and the swap (a
// launcher rewriting it): the copy is moved in as when there was no file, within the same
// budget, and never over a file that is back meanwhile.
TEST_F(Replacement, GameFileGoneAtTheSwapIsReplacedByAMove)
{
    const struct {
        const char* name;
        std::function<void()> atSwap;
        int moveRefusals;
        const char* after;
        uint32_t code; // of the failure, or 0
    } cases[] = {
        {"gone", [&] { DeleteFileW(m_target.c_str()); }, 0, kNew, 0},
        {"gone, the move held up twice", [&] { DeleteFileW(m_target.c_str()); }, 2, kNew, 0},
        {"back at once", [&] { WriteBytes(m_target, "launcher"); }, 0, "launcher", ERROR_ALREADY_EXISTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(m_target, kOld);
        Calls calls;
        calls.On(Operation::ReplaceFileW, [&](const std::wstring&, const std::wstring&) {
            c.atSwap();
            return uint32_t(ERROR_FILE_NOT_FOUND);
        });
        calls.Fail(Operation::MoveFileExW, ERROR_SHARING_VIOLATION, c.moveRefusals);
        const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
        EXPECT_EQ(outcome.m_message, c.code ? ComposeErrorMessage(L"替换失败", c.code) : kSuccess);
        EXPECT_EQ(ReadBytes(m_target), c.after);
        EXPECT_EQ(calls.Count(Operation::ReplaceFileW), 1);
        EXPECT_EQ(calls.Count(Operation::MoveFileExW), c.moveRefusals + 1);
        EXPECT_EQ(calls.Paused(), c.moveRefusals ? 10u + 20u : 0u);
        ExpectNoTempFiles();
    }
}

// Windows' CopyFileW gives the temporary file the source's attributes; Wine's keeps the
// temporary file's own, so the hook puts them on right after the copy, as Windows would.
TEST_F(Replacement, ReadOnlyHiddenSourceGivesANormalTemporaryFile)
{
    const DWORD sourceAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesW(m_source.c_str(), sourceAttributes));
    struct SourceReset {
        std::wstring path;
        ~SourceReset() { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); }
    } reset{m_source};

    for (bool targetPresent : {true, false}) {
        SCOPED_TRACE(targetPresent);
        if (!targetPresent) {
            DeleteFileW(m_target.c_str());
        }
        std::wstring temp;
        bool copied = false;
        DWORD atSwap = INVALID_FILE_ATTRIBUTES;
        Calls calls;
        for (Operation op : {Operation::SetFileAttributesW, Operation::FlushFileBuffers, Operation::ReplaceFileW,
                             Operation::MoveFileExW}) {
            calls.On(op, [&, op](const std::wstring& path, const std::wstring& other) {
                if (copied) {
                    SetFileAttributesW(temp.c_str(), sourceAttributes);
                    copied = false;
                }
                if (op == Operation::ReplaceFileW || op == Operation::MoveFileExW) {
                    atSwap = GetFileAttributesW((op == Operation::ReplaceFileW ? other : path).c_str());
                }
                return 0u;
            });
        }
        calls.On(Operation::CopyFileW, [&](const std::wstring&, const std::wstring& destination) {
            temp = destination;
            copied = true;
            return 0u;
        });
        const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
        ExpectSuccess(outcome, m_target);
        ASSERT_NE(atSwap, INVALID_FILE_ATTRIBUTES);
        // Wine reads FILE_ATTRIBUTE_NORMAL back as FILE_ATTRIBUTE_ARCHIVE.
        EXPECT_EQ(atSwap & ~DWORD(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE), 0u) << atSwap;
        EXPECT_EQ(GetFileAttributesW(m_source.c_str()) & sourceAttributes, sourceAttributes);
    }
}

TEST_F(Replacement, AnExceptionStillRemovesTheTemporaryFile)
{
    Calls calls;
    calls.On(Operation::ReplaceFileW,
             [](const std::wstring&, const std::wstring&) -> uint32_t { throw std::bad_alloc(); });
    EXPECT_THROW(ReplaceConfigFile(m_program, m_root), std::bad_alloc);
    EXPECT_EQ(ReadBytes(m_target), kOld);
    ExpectNoTempFiles();
}

TEST_F(Replacement, CreateTempCopyMakesAChrFileWithTheSourceContent)
{
    std::wstring temp;
    std::wstring message;
    RetryBudget budget;
    ASSERT_TRUE(CreateTempCopy(m_source, m_option, temp, message, budget)) << message;
    EXPECT_EQ(message, L"");
    EXPECT_EQ(temp.substr(0, m_option.size() + 4), m_option + L"\\chr");
    EXPECT_EQ(ReadBytes(temp), kNew);
    ASSERT_TRUE(DeleteFileW(temp.c_str()));

    // A failed copy leaves the name for the caller's guard to remove.
    temp.clear();
    Calls calls;
    calls.Fail(Operation::CopyFileW, ERROR_DISK_FULL);
    EXPECT_FALSE(CreateTempCopy(m_source, m_option, temp, message, budget));
    EXPECT_EQ(message, ComposeErrorMessage(L"无法复制文件", ERROR_DISK_FULL));
    EXPECT_TRUE(Exists(temp));
    DeleteFileW(temp.c_str());
}

TEST_F(Replacement, TempFileGuardRemovesEvenAReadOnlyFileUnlessReleased)
{
    const std::wstring removed = m_option + L"\\chr-removed.tmp";
    const std::wstring kept = m_option + L"\\chr-kept.tmp";
    WriteBytes(removed, "x");
    WriteBytes(kept, "x");
    SetFileAttributesW(removed.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        TempFileGuard guard;
        guard.Path() = removed;
    }
    EXPECT_FALSE(Exists(removed));
    {
        TempFileGuard guard;
        guard.Path() = kept;
        guard.Release();
    }
    EXPECT_TRUE(Exists(kept));
    DeleteFileW(kept.c_str());

    Calls calls;
    {
        TempFileGuard empty;
    }
    EXPECT_TRUE(calls.Seen().empty());
}

// Steps that a scanner or a sync client can hold up are tried again while the code says so,
// until the replacement's budget of about three seconds is spent; other codes end the step at
// once. The text after the last try is the step's usual one.
TEST_F(Replacement, BusyStepsAreTriedAgainUntilTheBudgetIsSpent)
{
    const struct {
        Operation op;
        const wchar_t* prefix;
        bool targetPresent;
    } steps[] = {
        {Operation::CopyFileW, L"无法复制文件", true},
        {Operation::FlushFileBuffers, L"无法复制文件", true},
        {Operation::ReplaceFileW, L"替换失败", true},
        {Operation::MoveFileExW, L"替换失败", false},
    };
    const struct {
        uint32_t code;
        bool waits;
    } codes[] = {
        {ERROR_ACCESS_DENIED, true},
        {ERROR_SHARING_VIOLATION, true},
        {ERROR_LOCK_VIOLATION, true},
        {ERROR_UNABLE_TO_REMOVE_REPLACED, true},
        {ERROR_FILE_NOT_FOUND, false},
        {ERROR_PATH_NOT_FOUND, false},
        {ERROR_BUFFER_OVERFLOW, false},
        {ERROR_ALREADY_EXISTS, false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, false},
        {ERROR_DISK_FULL, false},
    };
    const auto prepare = [&](bool targetPresent) {
        if (targetPresent) {
            WriteBytes(m_target, kOld);
        } else {
            DeleteFileW(m_target.c_str());
        }
    };
    for (const auto& step : steps) {
        for (const auto& c : codes) {
            SCOPED_TRACE(testing::Message() << int(step.op) << ", code " << c.code);
            if (c.waits) {
                // Refused three times, then let through.
                prepare(step.targetPresent);
                Calls calls;
                calls.Fail(step.op, c.code, 3);
                ExpectSuccess(ReplaceConfigFile(m_program, m_root), m_target);
                EXPECT_EQ(calls.Count(step.op), 4);
            }
            // Refused every time.
            prepare(step.targetPresent);
            Calls calls;
            calls.Fail(step.op, c.code);
            const ReplaceOutcome outcome = ReplaceConfigFile(m_program, m_root);
            // ReplaceFileW's 2 says the game's file is gone: the move that follows finds it there.
            const bool gone = step.op == Operation::ReplaceFileW && c.code == ERROR_FILE_NOT_FOUND;
            EXPECT_EQ(outcome.m_message, ComposeErrorMessage(step.prefix, gone ? ERROR_ALREADY_EXISTS : c.code));
            ExpectFailureLeftTargetAlone(outcome, step.targetPresent ? kOld : "<missing>");
            EXPECT_GT(calls.Count(step.op), c.waits ? 10 : 0);
            EXPECT_EQ(calls.Paused(), c.waits ? RetryBudget::kMilliseconds : 0u);
        }
    }
}

// The move that puts the new content in place after the game's file was lost waits too.
TEST_F(Replacement, RecoveryMoveWaitsForAHolderToLetGo)
{
    Calls calls;
    calls.On(Operation::ReplaceFileW, [&](const std::wstring&, const std::wstring&) {
        DeleteFileW(m_target.c_str());
        return uint32_t(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    });
    calls.Fail(Operation::MoveFileExW, ERROR_SHARING_VIOLATION, 2);
    ExpectSuccess(ReplaceConfigFile(m_program, m_root), m_target);
    EXPECT_EQ(calls.Count(Operation::MoveFileExW), 3);
}

// A temporary file that cannot be removed even after waiting (a holder that does not share
// delete refuses a delete-on-close open as well) stays, and the outcome names it, so that the
// window can try again once the holder has let go.
TEST_F(Replacement, TemporaryFileStillHeldAfterTheRetriesIsNamedForALaterTry)
{
    for (int refusals : {3, -1}) {
        SCOPED_TRACE(refusals);
        WriteBytes(m_target, kOld);
        ReplaceOutcome outcome;
        {
            Calls calls;
            calls.Fail(Operation::ReplaceFileW, ERROR_DISK_FULL);
            calls.Fail(Operation::DeleteFileW, ERROR_SHARING_VIOLATION, refusals);
            outcome = ReplaceConfigFile(m_program, m_root);
            EXPECT_EQ(calls.Paused(), refusals < 0 ? RetryBudget::kMilliseconds : 10u + 20u + 40u);
            if (refusals < 0) {
                EXPECT_GT(calls.Count(Operation::DeleteFileW), 10);
            } else {
                EXPECT_EQ(calls.Count(Operation::DeleteFileW), refusals + 1);
            }
            // Still held at the later try: it stays named.
            if (refusals < 0) {
                EXPECT_FALSE(RemoveTempFile(outcome.m_strayTempPath));
            }
        }
        EXPECT_EQ(outcome.m_message, ComposeErrorMessage(L"替换失败", ERROR_DISK_FULL));
        EXPECT_EQ(ReadBytes(m_target), kOld);
        if (refusals < 0) {
            const std::vector<std::wstring> left = NamesStartingWith(m_option, L"chr");
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(outcome.m_strayTempPath, m_option + L"\\" + left[0]);
            // Let go: the later try removes it.
            EXPECT_TRUE(RemoveTempFile(outcome.m_strayTempPath));
        } else {
            EXPECT_EQ(outcome.m_strayTempPath, L"");
        }
        ExpectNoTempFiles();
    }
}

// Temporary files of earlier runs go, but only names this program can have made, and whether or
// not the game's file is there.
TEST_F(Replacement, LeftoversOfEarlierRunsGoWheneverTheOptionFolderExists)
{
    const std::vector<std::wstring> ours = {L"chr1.tmp", L"chrABCD.tmp", L"CHRab12.TMP", L"chr0f.Tmp"};
    const std::vector<std::wstring> others = {L"chr12345.tmp", L"chr.tmp",   L"chrxyz.tmp", L"chr1.tmp.bak",
                                              L"chr1.txt",     L"xchr1.tmp", L"chr-1.tmp"};
    MakeFolders(m_option + L"\\chr2.tmp");
    for (bool targetPresent : {false, true}) {
        SCOPED_TRACE(targetPresent);
        for (const auto& name : ours) {
            WriteBytes(m_option + L"\\" + name, "left");
        }
        for (const auto& name : others) {
            WriteBytes(m_option + L"\\" + name, "other");
        }
        SetFileAttributesW((m_option + L"\\chr1.tmp").c_str(), FILE_ATTRIBUTE_READONLY);
        if (targetPresent) {
            WriteBytes(m_target, kOld);
        } else {
            DeleteFileW(m_target.c_str());
        }
        {
            // The run itself fails: the sweep does not depend on it.
            Calls calls;
            calls.Fail(targetPresent ? Operation::ReplaceFileW : Operation::MoveFileExW, ERROR_DISK_FULL);
            EXPECT_FALSE(ReplaceConfigFile(m_program, m_root).m_succeeded);
        }
        for (const auto& name : ours) {
            EXPECT_FALSE(Exists(m_option + L"\\" + name)) << name;
        }
        for (const auto& name : others) {
            EXPECT_EQ(ReadBytes(m_option + L"\\" + name), "other") << name;
        }
        EXPECT_TRUE(Exists(m_option + L"\\chr2.tmp"));
        EXPECT_EQ(ReadBytes(m_target), targetPresent ? kOld : "<missing>");
    }
}
