// The dialog's question threads, seen from the questions themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "FileQuestions.h"
#include "FileSystem.h"
#include "GuiTest.h"

namespace {

const wchar_t kHeld[] = L"held by the test";

} // namespace

// Lookups that hang on five drives, each asked once the one before hangs: four threads answer, and
// the fifth question waits for one of them instead of making a fifth thread.
TEST(FileQuestionsThreads, LookupsHeldOnFiveDrivesUseAtMostFourWorkers)
{
    const HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> held{0};
    const FileSystem::Hook previous =
        FileSystem::SetHook([&](FileSystem::Operation, const std::wstring& path, const std::wstring&) -> uint32_t {
            if (path.find(kHeld) != std::wstring::npos) {
                ++held;
                ::WaitForSingleObject(release, INFINITE);
                --held;
            }
            return 0;
        });
    {
        FileQuestions questions;
        int drive = 0;
        for (const wchar_t letter : {L'P', L'Q', L'R', L'S', L'T'}) {
            FileQuestion question;
            question.source = L"C:\\nowhere\\Option_SocialFunctionControl.txt";
            question.text = std::wstring(1, letter) + L":\\" + kHeld;
            questions.Ask(FileQuestions::Refresh, question);
            EXPECT_LE(questions.WorkerCount(), 4u) << "a thread for drive " << static_cast<char>(letter);
            if (++drive <= 4) {
                EXPECT_TRUE(guitest::PumpUntil([&] { return held.load() == drive; }, 10000))
                    << "the lookup on drive " << static_cast<char>(letter) << " did not begin";
            }
        }
        ::SetEvent(release);
        EXPECT_TRUE(guitest::PumpUntil([&] { return questions.WorkerCount() == 0; }, 10000)) << "a worker is left";
    }
    FileSystem::SetHook(previous);
    ::CloseHandle(release);
}
