// The elevated copy's hidden window: a log-off waits for its replacement, as for the main window's.
#include "ElevatedCopy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "FileSystem.h"

namespace {

TEST(ElevatedCopy, HoldsALogOffUntilItsReplacementHasEnded)
{
    const HANDLE reached = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> questions{0};
    // The replacement stops at its first file question until the test lets it go, then fails.
    FileSystem::SetHook([&](FileSystem::Operation, const std::wstring&, const std::wstring&) -> uint32_t {
        if (questions++ == 0) {
            ::SetEvent(reached);
            ::WaitForSingleObject(release, 30000);
        }
        return ERROR_PATH_NOT_FOUND;
    });
    int exitCode = -1;
    std::thread copy([&] {
        exitCode = RunElevatedCopy(L" --elevated-replace 0123456789abcdef0123456789abcdef \"D:\\Game\"");
    });
    ASSERT_EQ(::WaitForSingleObject(reached, 10000), WAIT_OBJECT_0);

    const HWND window = ::FindWindowW(L"Qorvath.Varnelle.ElevatedCopy", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(::GetParent(window), nullptr);
    // A process without a visible window may not cancel a log-off: it lets it go ahead and holds
    // it in WM_ENDSESSION.
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
    EXPECT_EQ(answer, 1U);
    // The session ends once WM_ENDSESSION returns: not before the replacement has.
    std::atomic<bool> ended{false};
    std::thread session([&] {
        ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        ended = true;
    });
    ::Sleep(300);
    EXPECT_FALSE(ended) << "WM_ENDSESSION returned while the replacement was under way";
    ::SetEvent(release);
    session.join();
    copy.join();
    FileSystem::SetHook(nullptr);

    // No window is there to report to: the copy says so in its exit code.
    EXPECT_EQ(exitCode, 3);
    EXPECT_FALSE(::IsWindow(window));
    ::CloseHandle(reached);
    ::CloseHandle(release);
}

TEST(ElevatedCopy, MalformedCommandLineTouchesNothing)
{
    int questions = 0;
    FileSystem::SetHook([&](FileSystem::Operation, const std::wstring&, const std::wstring&) -> uint32_t {
        ++questions;
        return 0;
    });
    EXPECT_EQ(RunElevatedCopy(L"--elevated-replace 0123 \"D:\\Game\""), 2);
    FileSystem::SetHook(nullptr);
    EXPECT_EQ(questions, 0);
}

} // namespace
