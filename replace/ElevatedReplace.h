#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "Elevation.h"
#include "ReplaceConfig.h"

// A replacement refused for want of rights is tried again in a copy of the program that runs
// with an administrator's rights and shows no window. The window starts it, waits for it and
// takes its outcome from a report channel that only the started copy may use. Both ends of that
// exchange are here; the window's question to the player is the dialog's.

// The internal switch of that copy; players never type it.
extern const wchar_t kElevatedReplaceSwitch[];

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

// The report channel: a named pipe that the window makes before it starts the copy. The copy
// connects before it touches anything, replaces only once it knows who serves the pipe, and
// writes its one report on that connection.

// The window's end: the only instance of the channel's pipe, inbound, for local clients. Only
// SYSTEM and the Administrators may open it for writing. Null when it cannot be made.
HANDLE CreateReportPipe(const std::wstring& channel);
// Takes one report from the pipe, from `process` and no other: a client of any other process is
// sent away. False when the process ends without one.
bool ReceiveReport(HANDLE pipe, HANDLE process, ReplaceOutcome& outcome);

// The copy's end: connects to the channel for identification only, so the window cannot act
// with this process's rights. Null when no window serves it.
HANDLE ConnectToChannel(const std::wstring& channel);
// Whether `server` started this process: it is the parent `parentId` names, older than this
// process (an ended parent's id may name a younger process by now), and runs this same program
// file.
bool StartedThisProcess(HANDLE server, DWORD parentId);
// StartedThisProcess for the connected pipe's server and this process's parent.
bool ServedByStarter(HANDLE pipe);
// Writes the report on the connected pipe and waits until the window has read it. False when no
// report got through.
bool SendReport(HANDLE pipe, const ReplaceOutcome& outcome);

// The folder as the copy is to get it: its final path (a SUBST letter becomes the drive and
// folder behind it) without the "\\?\" lead, on a fixed drive. 0 and the path, else a code:
// a mapped drive, a share and what resolves to one do not exist in the elevated session.
uint32_t FolderForElevatedCopy(const std::wstring& folder, std::wstring& handed);

// Whether a failed replacement of `folder` may be tried again with an administrator's rights:
// the procedure was refused access (5 or 1314), elevation can raise this process's rights (a
// limited token of a split pair, or a standard user while UAC asks for an administrator), and
// the copy can reach the folder. Opens the folder: a worker asks it.
bool OffersElevation(const ReplaceOutcome& outcome, const std::wstring& folder);

struct ElevatedResult {
    bool declined = false; // the player said no at the system's prompt: nothing happened
    ReplaceOutcome outcome;
};
// Starts the copy elevated for `folder`, waits for it and takes its report. Blocks; the window
// runs it on a worker. Only the started process's report counts; without one the outcome is a
// failure, never a success. A failure's text gives no advice to run as administrator.
ElevatedResult ReplaceElevated(HWND owner, const std::wstring& folder);

// Seams for what a test cannot make the system do.
struct ElevationSeams {
    // Starts this program elevated with `arguments`: 0 and the process, or the failure's code.
    uint32_t (*launch)(HWND owner, const std::wstring& arguments, HANDLE& process);
    TokenRights (*rights)();
    // EnableLUA of the system's policies: whether UAC asks for an administrator.
    bool (*uacEnabled)();
    // The player's answer to the offer; null asks with the window's own box.
    bool (*ask)(HWND owner, const std::wstring& message);
    // The final path of the folder opened, links and SUBST letters followed, with or without the
    // "\\?\" lead of GetFinalPathNameByHandleW: 0 and the path, or the failure's code.
    uint32_t (*finalPath)(const std::wstring& folder, std::wstring& path);
};
extern ElevationSeams g_elevationSeams;

// Seams of the copy's side.
struct CopySeams {
    // CreateFileW of the pipe for writing with these flags; Wine ignores the quality of service
    // that they ask for.
    HANDLE (*openPipe)(const wchar_t* name, DWORD flags);
    bool (*servedByStarter)(HANDLE pipe);
    // OpenProcess for limited queries; Wine has no other account whose processes refuse it.
    HANDLE (*openProcess)(DWORD id);
};
extern CopySeams g_copySeams;
