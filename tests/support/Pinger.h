#pragma once

#include <windows.h>

// Sends WM_NULL to a window every 20 ms from a thread of its own: whether, and how quickly, the
// window answers while its own thread has other work.
class Pinger {
public:
    explicit Pinger(HWND window);
    ~Pinger() { Stop(); }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;

    // Stops the thread, handling this thread's messages meanwhile; returns the longest wait for
    // an answer in milliseconds.
    ULONGLONG Stop();
    int Answers() const { return m_answers; }

private:
    static DWORD WINAPI Run(void* parameter);

    HWND m_window;
    HANDLE m_stop = nullptr;
    HANDLE m_thread = nullptr;
    ULONGLONG m_longest = 0;
    volatile LONG m_answers = 0;
};

// Lets ms pass on the calling thread, a worker's, and tells whether the window of a running
// Pinger answered a message sent after the start meanwhile: the window answered between the
// worker's events, not after them.
bool WindowAnsweredDuring(DWORD ms);
