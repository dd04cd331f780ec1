#pragma once

#include <windows.h>

#include <string>

// The copy of the program that a window starts elevated to retry a replacement: it replaces
// with its own folder as the program folder, shows no window but a hidden top-level one (so
// that a log-off waits for it) and reports to the window that started it. Returns the exit
// code: 0 replaced, 1 failed (reported), 2 malformed command line, 3 no report got through,
// 4 the channel is not served by the window that started this copy. Nothing is touched on 2
// and 4.
int RunElevatedCopy(const wchar_t* commandLine);
