#pragma once

#include <windows.h>

#include <functional>

// The one message loop: the modal dialogs', the window's while a worker runs, and the hidden
// window's of the elevated copy. One message per turn, each offered to `filter` first (true: it
// was handled there), then translated and dispatched.
//
// Without an object the loop waits in GetMessage and ends once `ended` says so or at WM_QUIT.
// With one it ends when the object is signalled, and only then: a WM_QUIT met meanwhile is kept.
// Either way a WM_QUIT met is posted again once the loop is over, for the loop outside this one.
// True when a WM_QUIT was met.
bool RunMessageLoop(HANDLE object, const std::function<bool()>& ended, const std::function<bool(MSG&)>& filter);
