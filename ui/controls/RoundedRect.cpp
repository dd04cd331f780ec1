#include "RoundedRect.h"

#include "Gdi.h"
#include "GdiPlus.h"

void PaintRoundedRect(CDC* dc, const RECT& rect, int radius, COLORREF fill, COLORREF border, COLORREF back,
                      float penWidth)
{
    if (dc == nullptr || ::IsRectEmpty(&rect)) return;

    dc->FillSolidRect(rect, back);

    gp::Graphics graphics;
    gp::GdipCreateFromHDC(dc->GetSafeHdc(), graphics.out());
    gp::GdipSetSmoothingMode(graphics.get(), gp::SmoothingModeAntiAlias);
    gp::GdipSetPixelOffsetMode(graphics.get(), gp::PixelOffsetModeHalf);
    gp::GdipSetCompositingQuality(graphics.get(), gp::CompositingQualityHighQuality);

    const float w = static_cast<float>(rect.right - rect.left) - 1.0f;
    const float h = static_cast<float>(rect.bottom - rect.top) - 1.0f;
    if (w <= 1.0f || h <= 1.0f) return;

    gp::Path path;
    gp::GdipCreatePath(gp::FillModeAlternate, path.out());
    // Half-pixel inset keeps the 1-pixel outline on whole pixels.
    const float x = static_cast<float>(rect.left) + 0.5f;
    const float y = static_cast<float>(rect.top) + 0.5f;
    const float d = 2.0f * static_cast<float>(radius);
    if (d <= 0.0f || d > w || d > h) {
        gp::GdipAddPathRectangle(path.get(), x, y, w, h);
    } else {
        gp::AddRoundedFigure(path.get(), x, y, w, h, d);
    }

    gp::Brush brush;
    gp::GdipCreateSolidFill(gp::ToArgb(fill), reinterpret_cast<gp::GpSolidFill**>(brush.out()));
    gp::GdipFillPath(graphics.get(), brush.get(), path.get());

    gp::Pen pen;
    gp::GdipCreatePen1(gp::ToArgb(border), penWidth, gp::UnitWorld, pen.out());
    gp::GdipSetPenMode(pen.get(), gp::PenAlignmentCenter);
    gp::GdipDrawPath(graphics.get(), pen.get(), path.get());
}
