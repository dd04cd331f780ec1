#include "Pinger.h"

#include <algorithm>

namespace {

// Answers to every pinger so far.
volatile LONG g_answers = 0;

} // namespace

Pinger::Pinger(HWND window) : m_window(window)
{
    m_stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = ::CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

ULONGLONG Pinger::Stop()
{
    if (m_thread) {
        ::SetEvent(m_stop);
        // This thread answers the last message only while it waits here.
        while (::MsgWaitForMultipleObjects(1, &m_thread, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        ::CloseHandle(m_thread);
        ::CloseHandle(m_stop);
        m_thread = nullptr;
    }
    return m_longest;
}

DWORD WINAPI Pinger::Run(void* parameter)
{
    auto* self = static_cast<Pinger*>(parameter);
    do {
        const ULONGLONG start = ::GetTickCount64();
        DWORD_PTR result = 0;
        if (::SendMessageTimeoutW(self->m_window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result)) {
            ::InterlockedIncrement(&self->m_answers);
            ::InterlockedIncrement(&g_answers);
        }
        self->m_longest = std::max(self->m_longest, ::GetTickCount64() - start);
    } while (::WaitForSingleObject(self->m_stop, 20) == WAIT_TIMEOUT);
    return 0;
}

bool WindowAnsweredDuring(DWORD ms)
{
    const LONG before = ::InterlockedCompareExchange(&g_answers, 0, 0);
    // One answer may be to a message sent before the start; the next was sent after it.
    const auto answered = [&] { return ::InterlockedCompareExchange(&g_answers, 0, 0) - before >= 2; };
    const ULONGLONG start = ::GetTickCount64();
    bool seen = false;
    for (ULONGLONG passed = 0; passed < ms; passed = ::GetTickCount64() - start) {
        seen = seen || answered();
        ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(5, ms - passed)));
    }
    return seen || answered();
}
