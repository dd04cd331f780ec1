#pragma once

#include <windows.h>

#include "Gdi.h"

// The palette shared by the dialogs and controls. Nothing paints these directly: every colour is
// asked for by its role (UiColor), so that high contrast can replace it.
namespace palette {
constexpr COLORREF kBackground = RGB(0xF8, 0xFA, 0xFC);
constexpr COLORREF kCard = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kCardBorder = RGB(0xE2, 0xE8, 0xF0);
constexpr COLORREF kControlBorder = RGB(0xCB, 0xD5, 0xE1);
constexpr COLORREF kInputBorder = RGB(0x94, 0xA3, 0xB8);
constexpr COLORREF kText = RGB(0x1E, 0x29, 0x3B);
constexpr COLORREF kSecondaryText = RGB(0x64, 0x74, 0x8B);
constexpr COLORREF kDisabledText = RGB(0x94, 0xA3, 0xB8);
constexpr COLORREF kDisabledFill = RGB(0xF1, 0xF5, 0xF9);
constexpr COLORREF kAccent = RGB(0xEF, 0x44, 0x44);
constexpr COLORREF kAccentHover = RGB(0xDC, 0x26, 0x26);
constexpr COLORREF kErrorText = RGB(0xB9, 0x1C, 0x1C);
constexpr COLORREF kSuccessText = RGB(0x16, 0x65, 0x34);
constexpr COLORREF kSuccessBadge = RGB(0xDC, 0xFC, 0xE7);
constexpr COLORREF kSuccessCheck = RGB(0x16, 0xA3, 0x4A);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
} // namespace palette

// What a colour is for. Each role has its palette colour and, for high contrast, the system colour
// that plays the same part.
enum class UiRole {
    Background,    // dialog surface and everything on it outside the cards
    Card,          // card surface and what sits on it
    CardBorder,    // card outline and divider
    Text,          // titles and other plain text
    SecondaryText, // source line, hint, neutral status, feedback label, body text
    AccentText,    // the step numbers
    ErrorText,     // status after a failure
    SuccessText,   // status after a replacement
    InputFill,     // the folder box, enabled
    InputText,
    InputBorder,      // the folder box's frame at rest
    InputFocusBorder, // and with the keyboard focus
    DisabledFill,     // disabled controls
    DisabledBorder,
    DisabledText,
    ButtonFace, // the white button
    ButtonHoverFace,
    ButtonBorder,
    ButtonText,
    ButtonHoverText,
    AccentFace, // the red button
    AccentHoverFace,
    AccentBorder,
    AccentHoverBorder,
    AccentFaceText,
    AccentHoverText,
    Link,      // the contact buttons: letter without picture, frame around the picture
    BadgeFill, // the success badge and its check mark
    BadgeMark,
};

// The colour of a role: the palette's, or while high contrast is on the system's.
COLORREF UiColor(UiRole role);

// True while the user runs a high-contrast theme.
bool IsHighContrast();

// Replaces the system query behind IsHighContrast, so tests can switch high contrast (Wine
// refuses to).
using HighContrastQuery = bool (*)();
extern HighContrastQuery g_highContrastQuery;

// The messages after which the system's colours or high contrast may have changed. They reach only
// top-level windows.
inline bool ChangesColors(UINT msg)
{
    return msg == WM_SYSCOLORCHANGE || msg == WM_SETTINGCHANGE || msg == WM_THEMECHANGED;
}

// The two surface brushes of a dialog, background and card, in the colours of now.
void CreateSurfaceBrushes(CBrush& back, CBrush& card);

// After such a change: new surface brushes, WM_SYSCOLORCHANGE passed on to every child so that
// controls holding brushes rebuild theirs, and the dialog repainted with all its children.
void RecolorDialog(HWND dialog, CBrush& back, CBrush& card);
