#include "ElevatedCopy.h"

#include <windows.h>

#include "Directories.h"
#include "ElevatedRetry.h"

namespace {

const wchar_t kCopyClass[] = L"Qorvath.Varnelle.ElevatedCopy";

struct CopyJob {
    std::wstring folder;
    ReplaceOutcome outcome;
};

DWORD WINAPI CopyThread(void* parameter)
{
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
    auto& job = *static_cast<CopyJob*>(parameter);
    // The program folder is this copy's own, as the window's is.
    job.outcome = ReplaceCatchingAll(GetProgramDirectory(), job.folder);
    return 0;
}

HANDLE g_worker = nullptr;

// A log-off waits for the replacement, as it does for the main window's.
LRESULT CALLBACK CopyWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const bool replacing = g_worker && ::WaitForSingleObject(g_worker, 0) == WAIT_TIMEOUT;
    switch (msg) {
    case WM_QUERYENDSESSION:
        // Windows does not let a process without a visible window refuse a log-off, and ends it
        // about 5 s after this query. So it says yes at once, and WM_ENDSESSION holds the session
        // for what is left of the replacement, whose retries end within about 3 s.
        if (replacing) ::ShutdownBlockReasonCreate(hwnd, L"正在替换配置文件…");
        return TRUE;
    case WM_ENDSESSION:
        // The session ends when this returns: not between two steps of the replacement.
        if (wParam && replacing) ::WaitForSingleObject(g_worker, INFINITE);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The hidden top-level window; null when it cannot be made, which costs only the log-off wait.
HWND CreateCopyWindow()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = CopyWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kCopyClass;
    ::RegisterClassExW(&wc);
    return ::CreateWindowExW(0, kCopyClass, L"Varnelle", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                             wc.hInstance, nullptr);
}

void RunMessagesUntilEnded(HANDLE worker)
{
    while (::MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            ::DispatchMessageW(&msg);
        }
    }
}

} // namespace

int RunElevatedCopy(const wchar_t* commandLine)
{
    ElevatedRequest request;
    if (!ParseElevatedArguments(commandLine, request)) return 2;
    // Any program can start this copy and its prompt names Varnelle: it writes only for the
    // window that started it and waits for it on the channel.
    const HANDLE pipe = ConnectToChannel(request.channel);
    if (!pipe) return 4;
    if (!ServedByStarter(pipe)) {
        ::CloseHandle(pipe);
        return 4;
    }

    const HWND window = CreateCopyWindow();
    CopyJob job{request.folder, ReplaceOutcome()};
    g_worker = ::CreateThread(nullptr, 0, CopyThread, &job, 0, nullptr);
    if (g_worker) {
        RunMessagesUntilEnded(g_worker);
    } else {
        CopyThread(&job);
    }
    if (job.outcome.m_message.empty()) job.outcome.m_message = L"替换失败";
    if (window) {
        ::ShutdownBlockReasonDestroy(window);
        ::DestroyWindow(window);
    }
    if (g_worker) ::CloseHandle(g_worker);
    g_worker = nullptr;

    const bool reported = SendReport(pipe, job.outcome);
    ::CloseHandle(pipe);
    if (!reported) return 3;
    return job.outcome.m_succeeded ? 0 : 1;
}
