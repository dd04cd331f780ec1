// Whom an elevated start takes over, and how much of that window's text it reads.
#include "TakeOver.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "GuiTest.h"
#include "TestSupport.h"

namespace {

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Whether a process started (suspended, never run) from path runs this program's file.
bool StartedRunsThisProgram(const std::wstring& path)
{
    std::wstring line = L"\"" + path + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                          &startup, &process)) {
        ADD_FAILURE() << "cannot start " << testing::PrintToString(path) << ": " << ::GetLastError();
        return false;
    }
    const bool runs = RunsThisProgram(process.hProcess);
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return runs;
}

TEST(TakeOver, OnlyAProcessOfThisVeryProgramFileCounts)
{
    EXPECT_TRUE(RunsThisProgram(::GetCurrentProcess()));

    const std::wstring own = OwnPath();
    const ScratchFolder scratch;
    const std::wstring& temp = scratch.Path();
    const std::wstring copy = temp + L"\\Varnelle.exe";
    ASSERT_TRUE(::CopyFileW(own.c_str(), copy.c_str(), FALSE));
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);

    const struct {
        const char* name;
        std::wstring path;
        bool runs;
    } cases[] = {
        {"this program's file", own, true},
        {"a byte-for-byte copy of it", copy, false},
        {"another program", std::wstring(system) + L"\\cmd.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartedRunsThisProgram(c.path), c.runs);
    }
}

// A box that claims a text length no buffer could hold, and fills whatever buffer it gets without
// a terminator.
LRESULT CALLBACK BoastingBox(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(1) << 40;
    if (msg == WM_GETTEXT) {
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        for (WPARAM i = 0; i < wParam; ++i) buffer[i] = L'x';
        return static_cast<LRESULT>(1) << 40;
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(TakeOver, ReadsAtMostTheLongestPathOfTheOtherWindowsBox)
{
    WNDCLASSW type{};
    type.lpfnWndProc = BoastingBox;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = L"VarnelleTestBoastingBox";
    ::RegisterClassW(&type);
    const HWND boasting =
        ::CreateWindowExW(0, type.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, type.hInstance, nullptr);
    ASSERT_NE(boasting, nullptr);
    std::wstring text;
    EXPECT_TRUE(ReadFolderBoxText(boasting, text));
    EXPECT_EQ(text, std::wstring(32767, L'x'));
    ::DestroyWindow(boasting);

    const HWND edit = ::CreateWindowExW(0, L"EDIT", L"D:\\游戏 目录", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                        nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(ReadFolderBoxText(edit, text));
    EXPECT_EQ(text, L"D:\\游戏 目录");
    ::DestroyWindow(edit);
}

} // namespace
