#include "MessageLoop.h"

namespace {

// The next message, or false when the loop is over: its object is signalled, or GetMessage failed.
bool NextMessage(HANDLE object, MSG& msg)
{
    if (!object) {
        // GetMessage's 0 is WM_QUIT, which it has put in msg.
        return ::GetMessageW(&msg, nullptr, 0, 0) != -1;
    }
    for (;;) {
        // A steady stream of messages cannot hide the signal: it is looked at before each one.
        const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &object, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) return false;
        if (woken == WAIT_FAILED) {
            ::WaitForSingleObject(object, INFINITE);
            return false;
        }
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return true;
    }
}

} // namespace

bool RunMessageLoop(HANDLE object, const std::function<bool()>& ended, const std::function<bool(MSG&)>& filter)
{
    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    while (!(ended && ended()) && NextMessage(object, msg)) {
        if (msg.message == WM_QUIT) {
            quit = true;
            quitCode = msg.wParam;
            if (object) continue;
            break;
        }
        if (filter && filter(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
    return quit;
}
