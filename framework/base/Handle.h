#pragma once

#include <windows.h>

// The one owner of a kernel handle (a file, a process, a thread, a pipe, an event, a token, a
// mutex, a snapshot): closes it when it goes, and nowhere else is CloseHandle called. Both null
// and INVALID_HANDLE_VALUE, which the system's calls return for "none", are held as null.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : m_handle(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    // The slot a call that hands out a handle writes to; whatever was held is closed first.
    HANDLE* Receive()
    {
        Close();
        return &m_handle;
    }
    void Reset(HANDLE handle = nullptr)
    {
        Close();
        m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }
    // Gives the handle up without closing it.
    HANDLE Release()
    {
        const HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

private:
    void Close()
    {
        if (m_handle) ::CloseHandle(m_handle);
        m_handle = nullptr;
    }

    HANDLE m_handle = nullptr;
};
