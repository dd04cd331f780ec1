// The folder-check queue on its own: a hanging drive holds up only its own later questions, the
// threads stay few, an answer to a replaced question is dropped, and an idle worker ends.
#include "FileQuestions.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Directories.h"
#include "GameScene.h"
#include "TestSupport.h"
#include "UnpackerFolder.h"

namespace {

// Lookups on the held drive letters hang until released; every lookup's thread is noted.
class HeldDrives {
public:
    explicit HeldDrives(const std::wstring& letters)
        : m_shared(std::make_shared<Shared>()), m_hook([shared = m_shared](FileSystem::Operation op,
                                                                           const std::wstring& path,
                                                                           const std::wstring&) -> uint32_t {
              std::wstring plain = path.rfind(L"\\\\?\\", 0) == 0 ? path.substr(4) : path;
              const wchar_t letter = plain.size() >= 2 && plain[1] == L':' ? plain[0] : L'\0';
              const bool lookup = op == FileSystem::Operation::QueryStatus && letter;
              {
                  const std::lock_guard<std::mutex> guard(shared->mutex);
                  shared->threads.insert(::GetCurrentThreadId());
                  if (lookup) ++shared->entered[letter];
              }
              if (lookup && shared->letters.find(letter) != std::wstring::npos) {
                  ::WaitForSingleObject(shared->release, INFINITE);
              }
              return 0;
          })
    {
        m_shared->letters = letters;
    }
    ~HeldDrives() { Release(); }
    HeldDrives(const HeldDrives&) = delete;
    HeldDrives& operator=(const HeldDrives&) = delete;

    void Release() { ::SetEvent(m_shared->release); }
    // Lookups begun on the drive so far.
    int Entered(wchar_t letter) const
    {
        const std::lock_guard<std::mutex> guard(m_shared->mutex);
        return m_shared->entered[letter];
    }
    bool WaitEntered(wchar_t letter) const
    {
        return WaitFor([&] { return Entered(letter) > 0; });
    }
    // The threads that asked anything so far.
    std::set<DWORD> Threads() const
    {
        const std::lock_guard<std::mutex> guard(m_shared->mutex);
        return m_shared->threads;
    }

private:
    struct Shared {
        ~Shared() { ::CloseHandle(release); }
        HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::wstring letters;
        std::mutex mutex;
        std::map<wchar_t, int> entered;
        std::set<DWORD> threads;
    };
    std::shared_ptr<Shared> m_shared;
    HookScope m_hook;
};

FileQuestion CheckFolder(const GameScene& scene, const std::wstring& text)
{
    FileQuestion question;
    question.kind = FileQuestion::CheckFolder;
    question.source = scene.source;
    question.text = text;
    return question;
}

// Long enough for any local answer on a loaded machine.
const DWORD kLocalAnswerMs = 60000;

} // namespace

// A lookup that hangs holds up the later question about its drive, not one about another drive;
// its answer, for a question replaced meanwhile, is dropped.
TEST(FileQuestions, AHangingDriveHoldsUpOnlyItsOwnLane)
{
    const GameScene scene;
    FileQuestions questions;
    FolderFacts facts;
    {
        HeldDrives held(L"Q");
        questions.Ask(FileQuestions::Refresh, CheckFolder(scene, L"Q:\\穿越火线"));
        ASSERT_TRUE(held.WaitEntered(L'Q'));
        FileQuestion dropped;
        dropped.kind = FileQuestion::DroppedItem;
        dropped.text = L"Q:\\穿越火线\\game.exe";
        const uint64_t onTheSameDrive = questions.Ask(FileQuestions::Choice, dropped);

        // Another drive gets a thread of its own and its answer while Q: still hangs.
        const uint64_t local = questions.Ask(FileQuestions::Refresh, CheckFolder(scene, scene.root));
        ASSERT_TRUE(questions.WaitFor(FileQuestions::Refresh, local, kLocalAnswerMs, facts));
        EXPECT_TRUE(facts.valid);
        EXPECT_EQ(facts.folder, scene.root);
        EXPECT_TRUE(facts.sourcePresent);
        EXPECT_EQ(questions.WorkerCount(), 2U);
        // The question about Q: waits behind the hanging lookup instead of asking beside it.
        EXPECT_EQ(held.Entered(L'Q'), 1);
        EXPECT_FALSE(questions.Take(FileQuestions::Choice, facts));

        held.Release();
        ASSERT_TRUE(questions.WaitFor(FileQuestions::Choice, onTheSameDrive, kLocalAnswerMs, facts));
        EXPECT_EQ(facts.folder, L"Q:\\穿越火线");
    }
    // Every worker has ended, so the replaced question's answer has come, and it was dropped.
    EXPECT_TRUE(WaitFor([&] { return questions.WorkerCount() == 0; }));
    EXPECT_FALSE(questions.Take(FileQuestions::Refresh, facts));
}

// Four drives that hang take four threads; a fifth question waits for one of them instead of
// making another.
TEST(FileQuestions, AtMostFourThreads)
{
    const GameScene scene;
    FileQuestions questions;
    HeldDrives held(L"QRST");
    for (const wchar_t letter : std::wstring(L"QRST")) {
        questions.Ask(FileQuestions::Refresh, CheckFolder(scene, std::wstring(1, letter) + L":\\穿越火线"));
        EXPECT_LE(questions.WorkerCount(), 4U) << "a thread for drive " << static_cast<char>(letter);
        ASSERT_TRUE(held.WaitEntered(letter));
    }
    EXPECT_EQ(questions.WorkerCount(), 4U);
    const uint64_t fifth = questions.Ask(FileQuestions::Refresh, CheckFolder(scene, scene.root));
    FolderFacts facts;
    EXPECT_FALSE(questions.Take(FileQuestions::Refresh, facts));
    EXPECT_EQ(questions.WorkerCount(), 4U);

    held.Release();
    ASSERT_TRUE(questions.WaitFor(FileQuestions::Refresh, fifth, kLocalAnswerMs, facts));
    EXPECT_TRUE(facts.valid);
    EXPECT_LE(questions.WorkerCount(), 4U);
    EXPECT_TRUE(WaitFor([&] { return questions.WorkerCount() == 0; }));
}

// A worker lingers after its answer, so the typist's next keystroke finds it; once it has had
// nothing to do for 0.4 s it ends.
TEST(FileQuestions, AnIdleWorkerServesTheNextQuestionThenEnds)
{
    const GameScene scene;
    FileQuestions questions;
    const HeldDrives noted(L"");
    FolderFacts facts;
    const uint64_t first = questions.Ask(FileQuestions::Refresh, CheckFolder(scene, scene.root));
    ASSERT_TRUE(questions.WaitFor(FileQuestions::Refresh, first, kLocalAnswerMs, facts));
    const uint64_t second = questions.Ask(FileQuestions::Refresh, CheckFolder(scene, scene.program));
    ASSERT_TRUE(questions.WaitFor(FileQuestions::Refresh, second, kLocalAnswerMs, facts));
    EXPECT_FALSE(facts.valid);
    EXPECT_EQ(noted.Threads().size(), 1U) << "the second question did not find the lingering worker";

    const ULONGLONG answered = ::GetTickCount64();
    ASSERT_TRUE(WaitFor([&] { return questions.WorkerCount() == 0; })) << "a worker is left at rest";
    EXPECT_GE(::GetTickCount64() - answered, 350U) << "the worker did not linger";

    const uint64_t third = questions.Ask(FileQuestions::Refresh, CheckFolder(scene, scene.root));
    ASSERT_TRUE(questions.WaitFor(FileQuestions::Refresh, third, kLocalAnswerMs, facts));
    EXPECT_EQ(noted.Threads().size(), 2U) << "an ended worker answered";
}

// What a folder check learns, from real folders: the game root that a path inside it names, a
// game file that is the prepared copy already (same size and time, whatever the bytes), and a
// missing TXT explained by a start from an unpacker's folder directly in the temporary folder.
TEST(FileQuestions, CheckFolderFindsTheRootTheReplacedCopyAndTheArchive)
{
    const GameScene scene;
    const std::wstring exe = scene.root + L"\\crossfire.exe";
    WriteBytes(exe, "MZ");
    const std::wstring empty = scene.scratch.Path() + L"\\empty";
    MakeFolders(empty);

    const struct {
        std::wstring text;
        bool valid;
        std::wstring reason;
    } rows[] = {
        {scene.root, true, L""},
        {exe, true, L""},
        {scene.root + L"\\rez\\UI", true, L""},
        {scene.target, true, L""},
        {scene.scratch.Path(), false, L"这是游戏根目录的上一级。游戏根目录是：" + scene.root},
        {empty, false, L"未找到 rez\\UI\\Scripts\\Option。请选择穿越火线游戏根目录。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.text);
        const FolderFacts facts = AnswerQuestion(CheckFolder(scene, row.text));
        EXPECT_EQ(facts.folder, row.text);
        EXPECT_EQ(facts.valid, row.valid);
        EXPECT_EQ(facts.root, row.valid ? scene.root : L"");
        EXPECT_EQ(facts.reason, row.reason);
        EXPECT_FALSE(facts.alreadyReplaced) << "the game's copy differs from the prepared one";
        EXPECT_FALSE(facts.runsFromArchive);
    }

    // The swap leaves the prepared copy's size and time on the game's file.
    ASSERT_TRUE(::CopyFileW(scene.source.c_str(), scene.target.c_str(), FALSE));
    EXPECT_TRUE(AnswerQuestion(CheckFolder(scene, exe)).alreadyReplaced);
    ::DeleteFileW(scene.source.c_str());
    const FolderFacts noSource = AnswerQuestion(CheckFolder(scene, exe));
    EXPECT_FALSE(noSource.sourcePresent);
    EXPECT_FALSE(noSource.alreadyReplaced);
    EXPECT_FALSE(noSource.runsFromArchive) << "a program folder that no unpacker made";

    // Explorer's folder for a zip, directly in the temporary folder, without the TXT.
    const std::wstring unpacked =
        UserTempDirectory() + L"Temp1_Varnelle-" + std::to_wstring(::GetCurrentProcessId()) + L".zip";
    MakeFolders(unpacked);
    FileQuestion inArchive = CheckFolder(scene, scene.root);
    inArchive.source = unpacked + L"\\" + kTxtName;
    const FolderFacts archive = AnswerQuestion(inArchive);
    RemoveTree(unpacked);
    EXPECT_FALSE(archive.sourcePresent);
    EXPECT_TRUE(archive.runsFromArchive);
}

// A dropped item inside a game root stands for the root; any other for itself or its folder.
TEST(FileQuestions, DroppedItemInsideARootStandsForTheRoot)
{
    const GameScene scene;
    const std::wstring loose = scene.scratch.Path() + L"\\loose.txt";
    WriteBytes(loose, "x");
    const struct {
        std::wstring item;
        std::wstring folder;
    } rows[] = {
        {scene.target, scene.root},
        {scene.option, scene.root},
        {scene.root, scene.root},
        {scene.program, scene.program},
        {loose, scene.scratch.Path()},
    };
    for (const auto& row : rows) {
        FileQuestion dropped;
        dropped.kind = FileQuestion::DroppedItem;
        dropped.text = row.item;
        EXPECT_EQ(AnswerQuestion(dropped).folder, row.folder) << row.item;
    }
}
