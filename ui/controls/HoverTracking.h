#pragma once

#include <windows.h>

// Asks for one WM_MOUSELEAVE when the pointer leaves hwnd; the hover-tracking buttons call it on
// their first WM_MOUSEMOVE.
inline void RequestMouseLeave(HWND hwnd)
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = hwnd;
    ::TrackMouseEvent(&track);
}

// The hand over the whole of a clickable control, whatever the hit-test code.
inline LRESULT ShowHandCursor()
{
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
}
