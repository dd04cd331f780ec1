#include "OneCopy.h"

#include "Elevation.h"
#include "MainDlg.h"

HANDLE(WINAPI* OneCopy::s_createMutex)(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR) = ::CreateMutexW;

OneCopy::OneCopy(const wchar_t* name) : m_name(name)
{
    if (Open() && m_mutex) Take(0);
}

OneCopy::~OneCopy()
{
    Release();
}

bool OneCopy::Open()
{
    m_mutex.Reset(s_createMutex(nullptr, FALSE, m_name));
    if (m_mutex) return true;
    // An elevated window's lock seen from a limited start, or another account's in this session.
    if (::GetLastError() == ERROR_ACCESS_DENIED) return false;
    m_owned = true;
    return true;
}

bool OneCopy::Take(DWORD ms)
{
    if (!m_mutex) {
        // Refused: the name is free again once that copy has ended, so it is asked for again.
        if (!Open()) {
            ::Sleep(ms);
            if (!Open()) return false;
            ms = 0;
        }
        if (!m_mutex) return m_owned;
    }
    // Abandoned: that copy ended without letting go, and the lock is ours all the same.
    const DWORD woken = ::WaitForSingleObject(m_mutex.Get(), ms);
    m_owned = woken == WAIT_OBJECT_0 || woken == WAIT_ABANDONED;
    return m_owned;
}

void OneCopy::Release()
{
    if (m_owned && m_mutex) ::ReleaseMutex(m_mutex.Get());
    m_owned = false;
}

void ShowRunningCopy(HWND window, bool aboveThisCopy)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // This process was started by the player and may hand the foreground on.
    ::AllowSetForegroundWindow(process);
    if (aboveThisCopy) {
        ::PostMessageW(window, CMainDlg::RestoreMessage(), 0, 0);
        return;
    }
    // Asked for first: the restore makes the window its own last active one.
    const HWND popup = ::GetLastActivePopup(window);
    // Async: a copy busy for a moment must not hold this one up.
    if (::IsIconic(window)) ::ShowWindowAsync(window, SW_RESTORE);
    ::SetForegroundWindow(popup ? popup : window);
}

bool RunsAboveThisCopy(HWND window)
{
    if (IsProcessElevated(::GetCurrentProcess())) return false;
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    // A process this copy may not even look at is none it could steer either.
    return !process || IsProcessElevated(process.Get());
}
