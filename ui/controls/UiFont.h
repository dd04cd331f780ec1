#pragma once

#include <windows.h>

// The interface face at a character height of pixelHeight device pixels (passed negated, so the
// height excludes internal leading).
inline HFONT CreateUiFont(int pixelHeight, int weight)
{
    return ::CreateFontW(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, L"Microsoft YaHei UI");
}
