#pragma once

#include <windows.h>

#include <string>

// What an elevated start did with the main window of the copy that holds the lock.
enum class TakeOver {
    NotOurs,  // another program's window that only looks like ours: left alone, neither read nor shown
    Declined, // ours, but elevated or busy (or this start is not elevated): shown instead
    Done,     // ours and without those rights: it has ended, and `text` holds its folder text
};

// An elevated start while a copy without those rights runs and is idle: reads the folder text of
// that copy's main window, asks it to close and waits for its end. Only a window whose process
// runs this same program file counts as that copy.
TakeOver TakeOverRunningCopy(HWND window, std::wstring& text);

// True when the process runs this program's own file: the image files are compared by identity
// (volume and file index), not by name.
bool RunsThisProgram(HANDLE process);

// The text of another window's folder box, at most 32,767 characters (no Windows path is
// longer), read through a buffer of that size whatever length the box claims; false when the box
// does not answer.
bool ReadFolderBoxText(HWND box, std::wstring& text);
