#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ReplaceConfig.h"

// A replacement refused for want of rights is tried again in a copy of the program that runs
// with an administrator's rights and shows no window. The window starts it, waits for it and
// takes its outcome from a report channel that only the started copy may use.

// The internal switch of that copy; players never type it.
extern const wchar_t kElevatedReplaceSwitch[];

// Whether the process runs with an administrator's full rights. A token that cannot be read
// counts as elevated: no retry is offered then.
bool IsProcessElevated(HANDLE process);

// What the copy is told on its command line: the channel to report to (32 hexadecimal digits)
// and the folder text. The folder travels there because the profile may belong to another
// account once an administrator's password is typed for a standard user.
struct ElevatedRequest {
    std::wstring channel;
    std::wstring folder;
};
std::wstring ElevatedArguments(const ElevatedRequest& request);
// True when the command-line tail asks for the copy, well formed or not.
bool IsElevatedCommandLine(const wchar_t* tail);
// False unless the tail is the switch, a channel and one non-empty folder, and nothing else.
bool ParseElevatedArguments(const wchar_t* tail, ElevatedRequest& request);

// ReplaceConfigFile with every exception turned into a failed outcome, for a thread's edge.
ReplaceOutcome ReplaceCatchingAll(const std::wstring& programDirectory, const std::wstring& folder) noexcept;

// The copy's side: hands the outcome back. False when no report got through.
bool SendReport(const std::wstring& channel, const ReplaceOutcome& outcome);

// Whether a failed outcome may be tried again with an administrator's rights: the procedure
// was refused access (5 or 1314) and this process is not elevated.
bool OffersElevation(const ReplaceOutcome& outcome);

// Asks the player whether to retry as administrator; true for yes.
bool AskElevatedRetry(HWND owner, const std::wstring& message);

struct ElevatedResult {
    bool declined = false; // the player said no at the system's prompt: nothing happened
    ReplaceOutcome outcome;
};
// Starts the copy elevated for `folder`, waits for it and takes its report. Blocks; the window
// runs it on a worker. Only the started process's report counts; without one the outcome is a
// failure, never a success.
ElevatedResult ReplaceElevated(HWND owner, const std::wstring& folder);

// Seams for what a test cannot make the system do.
struct ElevationSeams {
    // Starts this program elevated with `arguments`: 0 and the process, or the failure's code.
    uint32_t (*launch)(HWND owner, const std::wstring& arguments, HANDLE& process);
    bool (*isElevated)();
    bool (*ask)(HWND owner, const std::wstring& message);
};
extern ElevationSeams g_elevationSeams;
