#pragma once

#include <windows.h>

// The palette shared by the dialogs and controls.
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
} // namespace palette
