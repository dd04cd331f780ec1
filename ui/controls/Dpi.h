#pragma once

#include <windows.h>

// A length given at 96 DPI in device pixels at dpi, rounded half away from zero.
inline int ScaleForDpi(int value, UINT dpi)
{
    return ::MulDiv(value, static_cast<int>(dpi), 96);
}
