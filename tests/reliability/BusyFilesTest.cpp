// Real second processes that hold the files of a replacement for a moment, as the running
// game, an on-access scanner, the search indexer or a sync client do on Windows.
#include "ReliabilitySupport.h"
#include "ReplaceConfig.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

namespace {

class HolderProcess {
public:
    // Starts reliability_holder with the arguments after the mode; `ready` is the event it
    // sets once it is in the way.
    HolderProcess(const std::wstring& arguments, HANDLE ready)
    {
        std::wstring line = L"\"" + OwnFolder() + L"\\reliability_holder.exe\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info)) {
            ADD_FAILURE() << "cannot start the holder, code " << GetLastError();
            return;
        }
        // A holder that never gets ready fails through its exit code, not a time limit.
        const HANDLE waits[2] = {ready, m_info.hProcess};
        m_ready = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
    }

    ~HolderProcess()
    {
        if (m_info.hProcess != nullptr) {
            CloseHandle(m_info.hThread);
            CloseHandle(m_info.hProcess);
        }
    }

    bool Ready() const { return m_ready; }

    DWORD Wait()
    {
        WaitForSingleObject(m_info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_info = {};
    bool m_ready = false;
};

struct Event {
    Event()
        : name(L"Local\\VarnelleHolder-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count)),
          handle(CreateEventW(nullptr, TRUE, FALSE, name.c_str()))
    {
    }
    ~Event() { CloseHandle(handle); }
    static inline int count = 0;
    std::wstring name;
    HANDLE handle;
};

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

} // namespace

// The game holds its file without delete sharing and lets go 300 ms later, while the
// replacement is running: the swap, refused meanwhile (32 under Wine, 1175 on Windows), gets
// through on a later try.
TEST(BusyFiles, GameFileHeldFor300MsIsReplacedOnceReleased)
{
    GameScene scene;
    Event ready;
    HolderProcess holder(L"hold " + Quoted(scene.target) + L" 300 " + Quoted(ready.name), ready.handle);
    ASSERT_TRUE(holder.Ready()) << "exit code " << holder.Wait();
    const ReplaceOutcome outcome = ReplaceConfigFile(scene.program, scene.root);
    EXPECT_EQ(holder.Wait(), 0u);
    EXPECT_TRUE(outcome.m_succeeded) << Narrow(outcome.m_message);
    EXPECT_EQ(ReadBytes(scene.target), kNewContent);
    EXPECT_EQ(NamesStartingWith(scene.option, L"chr"), std::vector<std::wstring>());
}

// A scanner-like process holds every new temporary file for 300 to 400 ms, sharing only
// reading: copying into it, opening it, swapping it in and removing it are all refused
// while it holds. Every replacement still succeeds and none leaves a temporary file. On a busy
// machine the scanner may miss the first files, so the runs go on until it has held one.
TEST(BusyFiles, ScannerHoldingEveryNewTemporaryFileFailsNoReplacement)
{
    GameScene scene;
    const std::string contents[2] = {kOldContent, kNewContent};
    const std::wstring programs[2] = {scene.scratch.Path() + L"\\tool A", scene.scratch.Path() + L"\\tool B"};
    for (int k = 0; k < 2; ++k) {
        MakeFolders(programs[k]);
        WriteBytes(programs[k] + L"\\Option_SocialFunctionControl.txt", contents[k]);
    }
    Event ready;
    Event stop;
    Event heldOne;
    HolderProcess scanner(L"scan " + Quoted(scene.option) + L" " + Quoted(ready.name) + L" " + Quoted(stop.name) +
                              L" " + Quoted(heldOne.name),
                          ready.handle);
    ASSERT_TRUE(scanner.Ready()) << "exit code " << scanner.Wait();

    const int kRuns = 100;
    const int kMostRuns = 5000;
    int runs = 0;
    int succeeded = 0;
    for (; runs < kMostRuns; ++runs) {
        if (runs >= kRuns && WaitForSingleObject(heldOne.handle, 0) == WAIT_OBJECT_0) break;
        const ReplaceOutcome outcome = ReplaceConfigFile(programs[runs % 2], scene.root);
        succeeded += outcome.m_succeeded;
        EXPECT_TRUE(outcome.m_succeeded) << "run " << runs << ": " << Narrow(outcome.m_message);
        EXPECT_EQ(ReadBytes(scene.target), contents[runs % 2]) << "run " << runs;
    }
    SetEvent(stop.handle);
    const DWORD held = scanner.Wait();
    std::printf("[ scanner  ] held %lu temporary files; %d of %d replacements succeeded\n", held, succeeded, runs);
    EXPECT_EQ(succeeded, runs);
    // It really got in the way, and every file it held is gone.
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, 100000u);
    EXPECT_EQ(NamesStartingWith(scene.option, L"chr"), std::vector<std::wstring>());
}
