#pragma once

#include <windows.h>

#include <string>

// The copy of the program that a window starts elevated to retry a replacement: it replaces
// with its own folder as the program folder, shows no window but a hidden top-level one (so
// that a log-off waits for it) and reports to the window that started it. Returns the exit
// code: 0 replaced, 1 failed (reported), 2 malformed command line (nothing touched), 3 no
// report got through.
int RunElevatedCopy(const wchar_t* commandLine);
