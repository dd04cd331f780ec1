#pragma once

#include <windows.h>

#include "Handle.h"

// The session's one main window. The lock is a mutex owned by the main thread while the main
// window exists: it is let go as soon as that window is gone, before the dialog waits for its
// workers, so that a copy started right after a close can take it over.
class OneCopy {
public:
    explicit OneCopy(const wchar_t* name);
    ~OneCopy();
    OneCopy(const OneCopy&) = delete;
    OneCopy& operator=(const OneCopy&) = delete;

    bool Owned() const { return m_owned; }
    // Waits up to ms for the copy that holds the lock to let go; true once this one holds it.
    bool Take(DWORD ms);
    void Release();

    // CreateMutexW; tests swap it to refuse the name as Windows does to a copy with other rights
    // (an integrity-labelled mutex cannot be made under Wine).
    static HANDLE(WINAPI* s_createMutex)(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR);

private:
    // False while the name is refused to this copy; without any mutex at all for another reason,
    // this copy runs unguarded (owned) rather than not at all.
    bool Open();

    const wchar_t* m_name;
    Handle m_mutex;
    bool m_owned = false;
};

// Brings the main window of the copy that runs already to the front: its modal box or completion
// dialog when one is up, restored when minimised. A window above this copy's integrity level
// (elevated, seen from a limited start) takes no calls from it (UIPI): it is asked to come back
// by itself with its restore message.
void ShowRunningCopy(HWND window, bool aboveThisCopy);
// Whether the window's process runs above this copy's level, as far as this copy can tell.
bool RunsAboveThisCopy(HWND window);
