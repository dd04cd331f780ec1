#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// What a process's token says about an administrator's rights, and the start that asks for them.

// Whether the process runs with an administrator's full rights. A token that cannot be read
// counts as elevated: no retry is offered then.
bool IsProcessElevated(HANDLE process);

// What this process's token says about elevation.
struct TokenRights {
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeFull;
    bool administrator = true; // the Administrators group counts in it
};
// A token that cannot be read counts as an administrator's: no retry is offered then.
TokenRights ThisProcessRights();

// EnableLUA of the system's policies: whether UAC asks for an administrator. Windows' own default
// when the value is missing is on.
bool SystemUacEnabled();

// Starts `file` with `arguments` through the verb "runas", so the UAC prompt names that file, and
// hidden: 0 and the process, or the failure's code (ERROR_CANCELLED for a declined prompt).
uint32_t StartElevated(HWND owner, const std::wstring& file, const std::wstring& arguments, HANDLE& process);

// Whether both processes run one program file (its volume and index), whichever name or link
// led to it.
bool SameProgramFile(HANDLE left, HANDLE right);
