// The elevated copy: it touches nothing unless the window that started it serves its channel, it
// reports on that connection, and a log-off waits for its replacement as for the main window's.
#include "ElevatedCopy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ElevatedReplace.h"
#include "FileSystem.h"
#include "GameScene.h"
#include "GuiTest.h"

namespace {

const wchar_t kChannel[] = L"0123456789abcdef0123456789abcdef";

// The copy's seams as a test sets them: the flags it connects with, and who it takes the
// server for.
DWORD g_openFlags = 0;
bool g_starterServes = true;

HANDLE RecordingOpen(const wchar_t* name, DWORD flags)
{
    g_openFlags = flags;
    const HANDLE pipe = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

bool StarterAsSet(HANDLE)
{
    return g_starterServes;
}

// As Windows opens another account's process to an administrator: only with the debug privilege
// enabled.
HANDLE OpenAsAnotherAccount(DWORD id)
{
    HANDLE token = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    PRIVILEGE_SET debug{};
    debug.PrivilegeCount = 1;
    debug.Control = PRIVILEGE_SET_ALL_NECESSARY;
    BOOL enabled = FALSE;
    const bool checked = ::LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &debug.Privilege[0].Luid) &&
                         ::PrivilegeCheck(token, &debug, &enabled);
    ::CloseHandle(token);
    if (!checked || !enabled) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
}

// The copy runs in this process, with the test as the window on the other end of its channel.
class InProcessCopy : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_copySeams;
        g_copySeams = {RecordingOpen, StarterAsSet, m_saved.openProcess};
        g_openFlags = 0;
        g_starterServes = true;
        m_self = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ::GetCurrentProcessId());
        m_pipe = CreateReportPipe(kChannel);
        ASSERT_NE(m_pipe, nullptr) << ::GetLastError();
    }
    void TearDown() override
    {
        // A copy that never wrote leaves the wait to the pipe's end.
        if (m_window.joinable()) {
            ::CancelIoEx(m_pipe, nullptr);
            m_window.join();
        }
        ::CloseHandle(m_pipe);
        ::CloseHandle(m_self);
        FileSystem::SetHook(nullptr);
        g_copySeams = m_saved;
    }
    // The window's side: one report, from this process.
    void StartWindow()
    {
        m_received = false;
        m_window = std::thread([this] { m_received = ReceiveReport(m_pipe, m_self, m_report); });
    }
    void JoinWindow() { m_window.join(); }

    CopySeams m_saved{};
    HANDLE m_self = nullptr;
    HANDLE m_pipe = nullptr;
    std::thread m_window;
    bool m_received = false;
    ReplaceOutcome m_report;
};

TEST_F(InProcessCopy, ReplacesOnlyForItsStarterAndReportsOnTheConnection)
{
    for (const bool starter : {false, true}) {
        SCOPED_TRACE(starter ? "served by its starter" : "served by another process");
        g_starterServes = starter;
        StartWindow();
        std::atomic<int> questions{0};
        FileSystem::SetHook([&](FileSystem::Operation, const std::wstring&, const std::wstring&) -> uint32_t {
            ++questions;
            return ERROR_PATH_NOT_FOUND;
        });
        const std::wstring line = std::wstring(L"--elevated-replace ") + kChannel + L" \"D:\\Game\"";
        const int exitCode = RunElevatedCopy(line.c_str());
        FileSystem::SetHook(nullptr);
        // For identification only: the window cannot act with the copy's rights.
        EXPECT_EQ(g_openFlags, static_cast<DWORD>(SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
        JoinWindow();
        if (!starter) {
            EXPECT_EQ(exitCode, 4);
            EXPECT_EQ(questions, 0) << "the copy asked the file system before it knew who serves the channel";
            EXPECT_FALSE(m_received);
            continue;
        }
        EXPECT_EQ(exitCode, 1);
        EXPECT_GT(questions, 0);
        EXPECT_TRUE(m_received);
        EXPECT_FALSE(m_report.m_succeeded);
        EXPECT_FALSE(m_report.m_message.empty());
    }
}

TEST_F(InProcessCopy, HoldsALogOffUntilItsReplacementHasEnded)
{
    StartWindow();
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
        const std::wstring line = std::wstring(L" --elevated-replace ") + kChannel + L" \"D:\\Game\"";
        exitCode = RunElevatedCopy(line.c_str());
    });
    ASSERT_EQ(::WaitForSingleObject(reached, 10000), WAIT_OBJECT_0);

    const HWND window = ::FindWindowW(L"Qorvath.Varnelle.ElevatedCopy", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(::GetParent(window), nullptr);
    // A process without a visible window may not refuse a log-off: it lets it go ahead and holds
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

    // The failure went back over the channel.
    EXPECT_EQ(exitCode, 1);
    JoinWindow();
    EXPECT_TRUE(m_received);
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

std::wstring OwnProgram()
{
    std::vector<wchar_t> path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::wstring(path.begin(), path.end());
}

// The built program, two folders up from this test in the build tree.
std::wstring BuiltProgram()
{
    const std::wstring own = OwnProgram();
    const std::wstring relative = own.substr(0, own.find_last_of(L'\\')) + L"\\..\\..\\app\\Varnelle.exe";
    std::wstring full(32768, L'\0');
    full.resize(::GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    return full;
}

// Starts `program` with `arguments`; when `parent` is given, the system records that process as
// its parent, as the shell's elevation records the window that asked.
PROCESS_INFORMATION Start(const std::wstring& program, const std::wstring& arguments, HANDLE parent)
{
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    std::vector<char> attributes;
    DWORD flags = 0;
    if (parent) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        EXPECT_TRUE(::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size));
        EXPECT_TRUE(::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS,
                                                &parent, sizeof(parent), nullptr, nullptr));
        flags = EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                                 &startup.StartupInfo, &info))
        << ::GetLastError();
    if (parent) ::DeleteProcThreadAttributeList(startup.lpAttributeList);
    return info;
}

// The real program with its internal switch, alone or with a channel that someone else serves: it
// ends with a non-zero code and the game's file, though writable, stays as it was.
TEST(ElevatedCopy, AloneItChangesNothing)
{
    enum class Server { None, ThisTestOtherParent, ThisTestAsParent };
    const struct {
        const char* name;
        Server server;
    } cases[] = {
        {"no window serves the channel", Server::None},
        {"the server is not the copy's parent", Server::ThisTestOtherParent},
        {"the parent serves it but runs another program", Server::ThisTestAsParent},
    };
    const GameScene scene;
    const std::wstring copy = scene.program + L"\\Varnelle.exe";
    ASSERT_TRUE(::CopyFileW(BuiltProgram().c_str(), copy.c_str(), FALSE)) << ::GetLastError();
    const std::wstring arguments = std::wstring(L"--elevated-replace ") + kChannel + L" \"" + scene.root + L"\"";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HANDLE pipe = c.server == Server::None ? nullptr : CreateReportPipe(kChannel);
        if (c.server != Server::None) {
            ASSERT_NE(pipe, nullptr) << ::GetLastError();
        }
        PROCESS_INFORMATION parent{};
        // A parent that never runs, and is not the pipe's server.
        if (c.server == Server::ThisTestOtherParent) {
            parent = guitest::StartSuspendedCmd(L"");
            ASSERT_NE(parent.hProcess, nullptr) << ::GetLastError();
        }
        const PROCESS_INFORMATION started = Start(copy, arguments, parent.hProcess);
        ASSERT_NE(started.hProcess, nullptr);
        if (pipe) {
            // It connects first and ends without a word.
            ReplaceOutcome report;
            EXPECT_FALSE(ReceiveReport(pipe, started.hProcess, report));
        }
        ASSERT_EQ(::WaitForSingleObject(started.hProcess, 30000), WAIT_OBJECT_0);
        DWORD exitCode = 0;
        ::GetExitCodeProcess(started.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 4U);
        EXPECT_EQ(ReadBytes(scene.target), kOldContent);
        EXPECT_EQ(NamesStartingWith(scene.option, L""), std::vector<std::wstring>{kTxtName});
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
        if (parent.hProcess) {
            ::TerminateProcess(parent.hProcess, 0);
            ::CloseHandle(parent.hThread);
            ::CloseHandle(parent.hProcess);
        }
        if (pipe) ::CloseHandle(pipe);
    }
}

// The check for real, in a second run of this test program: its parent, this run, is older and
// runs the same program file, so only whether the pipe's server is the parent decides.
TEST(ElevatedCopy, TheStarterIsThePipesServerAndTheParent)
{
    const wchar_t kCase[] = L"VARNELLE_TEST_STARTER";
    const wchar_t kOwnChannel[] = L"fedcba9876543210fedcba9876543210";
    // The expected judgement, and whether the parent is another account's process.
    const struct {
        const char* name;
        const wchar_t* code;
        bool otherParent;
    } cases[] = {
        {"the parent serves the channel", L"1", false},
        {"the parent serves it from another account", L"1a", false},
        {"another process is the parent", L"0", true},
    };
    wchar_t code[4] = {};
    if (::GetEnvironmentVariableW(kCase, code, 4)) {
        if (code[1] == L'a') g_copySeams.openProcess = OpenAsAnotherAccount;
        const HANDLE pipe = ConnectToChannel(kOwnChannel);
        ASSERT_NE(pipe, nullptr) << ::GetLastError();
        EXPECT_EQ(ServedByStarter(pipe), code[0] == L'1');
        ::CloseHandle(pipe);
        return;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HANDLE pipe = CreateReportPipe(kOwnChannel);
        ASSERT_NE(pipe, nullptr) << ::GetLastError();
        const PROCESS_INFORMATION parent = c.otherParent ? guitest::StartSuspendedCmd(L"") : PROCESS_INFORMATION{};
        ::SetEnvironmentVariableW(kCase, c.code);
        const PROCESS_INFORMATION child = Start(
            OwnProgram(), L"--gtest_filter=ElevatedCopy.TheStarterIsThePipesServerAndTheParent", parent.hProcess);
        ::SetEnvironmentVariableW(kCase, nullptr);
        ASSERT_NE(child.hProcess, nullptr);
        ASSERT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
        DWORD exitCode = 1;
        ::GetExitCodeProcess(child.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0U) << "the second run judged the pipe's server otherwise";
        for (HANDLE h : {child.hThread, child.hProcess}) ::CloseHandle(h);
        if (parent.hProcess) {
            ::TerminateProcess(parent.hProcess, 0);
            for (HANDLE h : {parent.hThread, parent.hProcess}) ::CloseHandle(h);
        }
        ::CloseHandle(pipe);
    }
}

// A parent's id names a younger process once the parent has ended and its id is given again:
// such a process, even one of this same program, did not start this one.
TEST(ElevatedCopy, AYoungerProcessWithTheParentsIdIsNoStarter)
{
    std::wstring line = L"\"" + OwnProgram() + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION younger{};
    ASSERT_TRUE(::CreateProcessW(OwnProgram().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                 nullptr, nullptr, &startup, &younger));
    EXPECT_FALSE(StartedThisProcess(younger.hProcess, younger.dwProcessId));
    ::TerminateProcess(younger.hProcess, 0);
    ::CloseHandle(younger.hThread);
    ::CloseHandle(younger.hProcess);
}

} // namespace
