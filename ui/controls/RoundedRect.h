#pragma once

#include <windows.h>

class CDC;

// Fills rect with back, then draws an anti-aliased rounded shape filled with fill and outlined with
// border. Needs GDI+ started. A null dc or an empty rect paints nothing.
void PaintRoundedRect(CDC* dc, const RECT& rect, int radius, COLORREF fill, COLORREF border, COLORREF back,
                      float penWidth);
