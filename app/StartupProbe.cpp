// Measurement hook only: see StartupProbe.h. Without the environment variable no hook is set.
#include "StartupProbe.h"

#include <windows.h>

#include <cstdio>

namespace {

const wchar_t kVariable[] = L"VARNELLE_BENCH_STARTUP";
// Marks the probe's own posted WM_NULL; any other WM_NULL is ignored.
const LPARAM kProbeMark = 0x5EB0B0;
// A queue that never empties must not keep the window open forever.
const int kMaxChecks = 1000;

wchar_t g_file[MAX_PATH] = {};
HHOOK g_hook = nullptr;
HWND g_window = nullptr;
bool g_waiting = false;
int g_checks = 0;

void Record(HWND hwnd)
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    ::UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    if (FILE* file = _wfopen(g_file, L"a")) {
        std::fprintf(file, "%lld\n", static_cast<long long>(now.QuadPart));
        std::fclose(file);
    }
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

// Sees every message GetMessage hands out, before it is dispatched. A posted check is taken
// before input and paint, so after a busy check the next one is posted only once some other
// message has come through; re-posting at once would starve what is pending.
LRESULT CALLBACK GetMessageHook(int code, WPARAM removal, LPARAM lParam)
{
    const LRESULT next = ::CallNextHookEx(g_hook, code, removal, lParam);
    if (code != HC_ACTION || removal != PM_REMOVE) return next;
    const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
    const bool isCheck = g_window && msg.hwnd == g_window && msg.message == WM_NULL && msg.lParam == kProbeMark;
    if (!g_window) {
        if (msg.message == WM_PAINT && ::GetAncestor(msg.hwnd, GA_ROOT) == msg.hwnd) {
            // Painting happens after this returns; the posted check comes back afterwards.
            g_window = msg.hwnd;
            ::PostMessageW(g_window, WM_NULL, 0, kProbeMark);
        }
    } else if (isCheck) {
        // Idle: nothing posted, sent, input, paint or timer left for this thread, children included.
        if (HIWORD(::GetQueueStatus(QS_ALLINPUT)) == 0 || ++g_checks >= kMaxChecks) {
            Record(g_window);
        } else {
            // A sent message is handled inside GetMessage and never seen here: the timer, the
            // lowest-priority message, comes through in any case.
            g_waiting = true;
            ::SetTimer(g_window, kProbeMark, USER_TIMER_MINIMUM, nullptr);
        }
    } else if (g_waiting) {
        g_waiting = false;
        ::KillTimer(g_window, kProbeMark);
        ::PostMessageW(g_window, WM_NULL, 0, kProbeMark);
    }
    return next;
}

} // namespace

void ArmStartupProbe()
{
    const DWORD length = ::GetEnvironmentVariableW(kVariable, g_file, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, ::GetCurrentThreadId());
}
