// Start-up probe of the benchmark builds; the shipped program has none. Linked into an exe, it
// arms itself during static initialisation, before the program's first line, and does nothing
// unless the environment variable VARNELLE_BENCH_STARTUP names a file. Then, once the first
// top-level window of the main thread has painted and the thread's message queue is empty, it
// appends a line of QueryPerformanceCounter values to that file and closes that window:
//   <armed> <WM_INITDIALOG sent> <WM_INITDIALOG handled> <first paint taken> <idle>
// The dialog stamps are taken only when VARNELLE_BENCH_TRACE is set too and are 0 otherwise or when
// the window is no dialog. They come from a procedure put in front of the dialog's own when it is
// created, not from hooks on sent messages: under Wine every hook call asks the server, which
// would more than double the time of a dialog that sends hundreds of messages while it starts.
#include <windows.h>

#include <cstdio>

namespace {

const wchar_t kVariable[] = L"VARNELLE_BENCH_STARTUP";
const wchar_t kTraceVariable[] = L"VARNELLE_BENCH_TRACE";
// Marks the probe's own posted WM_NULL; any other WM_NULL is ignored.
const LPARAM kProbeMark = 0x5EB0B0;
// A queue that never empties must not keep the window open forever.
const int kMaxChecks = 1000;

wchar_t g_file[MAX_PATH] = {};
HHOOK g_hook = nullptr;
HHOOK g_createHook = nullptr;
WNDPROC g_dialogProc = nullptr;
HWND g_window = nullptr;
bool g_waiting = false;
int g_checks = 0;
// QueryPerformanceCounter at each stage, in the order of the line written.
enum Stage { Armed, InitDialogSent, InitDialogDone, FirstPaint, Idle, StageCount };
long long g_stamps[StageCount] = {};

long long Stamp()
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void Unhook(HHOOK& hook)
{
    if (hook) ::UnhookWindowsHookEx(hook);
    hook = nullptr;
}

void Record(HWND hwnd)
{
    g_stamps[Idle] = Stamp();
    Unhook(g_hook);
    Unhook(g_createHook);
    if (FILE* file = _wfopen(g_file, L"a")) {
        std::fprintf(file, "%lld %lld %lld %lld %lld\n", g_stamps[Armed], g_stamps[InitDialogSent],
                     g_stamps[InitDialogDone], g_stamps[FirstPaint], g_stamps[Idle]);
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
            g_stamps[FirstPaint] = Stamp();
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

// Stamps the dialog's first WM_INITDIALOG before and after it is handled; every other message
// passes straight through.
LRESULT CALLBACK StampInitDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_INITDIALOG || g_stamps[InitDialogSent])
        return ::CallWindowProcW(g_dialogProc, hwnd, message, wParam, lParam);
    g_stamps[InitDialogSent] = Stamp();
    const LRESULT result = ::CallWindowProcW(g_dialogProc, hwnd, message, wParam, lParam);
    g_stamps[InitDialogDone] = Stamp();
    return result;
}

// Waits for the first dialog to be created, puts StampInitDialog in front of it, and unhooks.
LRESULT CALLBACK CreateHook(int code, WPARAM wParam, LPARAM lParam)
{
    const LRESULT next = ::CallNextHookEx(g_createHook, code, wParam, lParam);
    if (code != HCBT_CREATEWND) return next;
    const auto hwnd = reinterpret_cast<HWND>(wParam);
    wchar_t windowClass[16] = {};
    ::GetClassNameW(hwnd, windowClass, 16);
    if (lstrcmpW(windowClass, L"#32770") != 0) return next;
    g_dialogProc =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StampInitDialog)));
    Unhook(g_createHook);
    return next;
}

bool Arm()
{
    g_stamps[Armed] = Stamp();
    const DWORD length = ::GetEnvironmentVariableW(kVariable, g_file, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const DWORD thread = ::GetCurrentThreadId();
    g_hook = ::SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, thread);
    if (::GetEnvironmentVariableW(kTraceVariable, nullptr, 0) != 0) {
        g_createHook = ::SetWindowsHookExW(WH_CBT, CreateHook, nullptr, thread);
    }
    return g_hook != nullptr;
}

// Static initialisation runs on the main thread before wWinMain, and hooks belong to a thread.
const bool g_armed = Arm();

} // namespace
