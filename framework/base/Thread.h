#pragma once

#include <functional>
#include <vector>

#include "Handle.h"

// The one way the program runs work on a thread of its own. The thread turns the system's
// critical-error boxes off (an empty card reader or CD drive answers with an error code, never with
// a box) and nothing thrown leaves it: an exception that reaches its edge is dropped, so work that
// must report a failure catches its own.

// Starts `work` on a new thread and gives the thread's handle; null, and `work` never runs, when no
// thread can start.
Handle StartThread(std::function<void()> work);

// StartThread, or, when no thread can start, runs `work` here before it returns (rather than not at
// all) and gives null.
Handle RunOnThread(std::function<void()> work);

// A handle that only waits for `thread` to end, valid after the thread's own handle is closed;
// null when none can be made.
Handle WaitHandleOf(HANDLE thread);

// Waits up to `ms` for all of `threads` (null ones aside) to end.
void WaitForThreads(const std::vector<Handle>& threads, DWORD ms);
