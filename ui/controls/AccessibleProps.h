#pragma once

#include <windows.h>
#include <oleacc.h>

// Properties that assistive technology reads from a window, set through oleacc's property
// services. Those are made through COM, so the program imports nothing of oleacc; where they are
// missing or refuse, the setters report false and the window simply goes without.

// Marks the window's client object as a live region: screen readers speak its new text when
// they hear of a change, politely or, for assertive, at once.
bool SetLiveRegion(HWND hwnd, bool assertive);
// Gives the window's client object a text read after its name: the accessible description for
// MSAA readers, and the help text for UI Automation readers (Narrator), which know no description.
// True when either took.
bool SetAccessibleDescription(HWND hwnd, const wchar_t* text);
// Takes off what the setters put on the window, each property on its own: Windows 7 knows no
// live setting and refuses a clear that names it as a whole. For when the window goes.
void ClearAccessibleProps(HWND hwnd);
// Tells assistive technology that the live region's content has changed.
void NotifyLiveRegionChanged(HWND hwnd);

// Makes the property services; replaced by tests to see what the program sets.
using AccPropServicesFactory = HRESULT (*)(IAccPropServices** services);
extern AccPropServicesFactory g_createAccPropServices;
