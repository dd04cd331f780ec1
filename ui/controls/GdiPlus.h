#pragma once

// The GDI+ flat interface, and small owners that delete its objects on every path.
//
// gdiplus.dll is not imported: Windows 7 does not count it among its KnownDLLs, so a load-time
// import would be searched in the program's folder first, where a planted copy would be loaded
// before the program could restrict its search. LoadGdiPlus loads it from the system (its folder or
// its side-by-side store) and resolves the functions below; until it has, each of them returns
// GdiplusNotInitialized and does nothing.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <type_traits>

namespace gp {

using namespace Gdiplus; // the types and enumerations; the functions are the ones below

// Every function of the flat interface that the program and its tests and benches call.
#define VARNELLE_GDIPLUS_FUNCTIONS(X)                                                                                 \
    X(GdiplusStartup)                                                                                                \
    X(GdiplusShutdown)                                                                                               \
    X(GdipCreateFromHDC)                                                                                             \
    X(GdipDeleteGraphics)                                                                                            \
    X(GdipSetSmoothingMode)                                                                                          \
    X(GdipSetPixelOffsetMode)                                                                                        \
    X(GdipSetInterpolationMode)                                                                                      \
    X(GdipSetCompositingQuality)                                                                                     \
    X(GdipCreatePen1)                                                                                                \
    X(GdipDeletePen)                                                                                                 \
    X(GdipSetPenStartCap)                                                                                            \
    X(GdipSetPenEndCap)                                                                                              \
    X(GdipSetPenLineJoin)                                                                                            \
    X(GdipSetPenMode)                                                                                                \
    X(GdipCreatePath)                                                                                                \
    X(GdipDeletePath)                                                                                                \
    X(GdipAddPathArc)                                                                                                \
    X(GdipAddPathRectangle)                                                                                          \
    X(GdipClosePathFigure)                                                                                           \
    X(GdipFillPath)                                                                                                  \
    X(GdipDrawPath)                                                                                                  \
    X(GdipCreateSolidFill)                                                                                           \
    X(GdipDeleteBrush)                                                                                               \
    X(GdipFillEllipse)                                                                                               \
    X(GdipDrawLines)                                                                                                 \
    X(GdipCreateTexture)                                                                                             \
    X(GdipTranslateTextureTransform)                                                                                 \
    X(GdipScaleTextureTransform)                                                                                     \
    X(GdipCreateBitmapFromStream)                                                                                    \
    X(GdipDisposeImage)                                                                                              \
    X(GdipGetImageWidth)                                                                                             \
    X(GdipGetImageHeight)                                                                                            \
    X(GdipBitmapGetPixel)                                                                                            \
    X(GdipDrawImageRectI)

namespace detail {

using namespace Gdiplus::DllExports;

// Stands in for a function while GDI+ is not loaded.
template <typename Function>
struct NotLoaded;
template <typename R, typename... Args>
struct NotLoaded<R (*)(Args...)> {
    static R WINGDIPAPI Call(Args...)
    {
        if constexpr (std::is_void_v<R>) {
            return;
        } else {
            return static_cast<R>(GdiplusNotInitialized);
        }
    }
};

#define VARNELLE_GDIPLUS_TYPE(name) using name##Function = decltype(&(name));
VARNELLE_GDIPLUS_FUNCTIONS(VARNELLE_GDIPLUS_TYPE)
#undef VARNELLE_GDIPLUS_TYPE

} // namespace detail

#define VARNELLE_GDIPLUS_SLOT(name) \
    inline detail::name##Function name = detail::NotLoaded<detail::name##Function>::Call;
VARNELLE_GDIPLUS_FUNCTIONS(VARNELLE_GDIPLUS_SLOT)
#undef VARNELLE_GDIPLUS_SLOT

// Loads gdiplus.dll from the system folder, or where the system folder has none, from the
// side-by-side store that the manifest names (never from the program's folder or the current one),
// and resolves every function above. False, with none of them resolved, when the DLL is missing,
// does not load or lacks one of them. Called once at start-up, before any other GDI+ call.
bool LoadGdiPlus();

// The module LoadGdiPlus loaded; null before.
HMODULE GdiPlusModule();

// 0xAARRGGBB from a COLORREF (0x00BBGGRR); the COLORREF's high byte is ignored.
inline ARGB ToArgb(COLORREF color, BYTE alpha = 255)
{
    return (static_cast<ARGB>(alpha) << 24) | (static_cast<ARGB>(GetRValue(color)) << 16) |
           (static_cast<ARGB>(GetGValue(color)) << 8) | GetBValue(color);
}

// Delete is the address of one of the function slots above, read when the object goes.
template <typename T, auto* Delete>
class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }
    T* get() const { return m_ptr; }
    T** out()
    {
        reset();
        return &m_ptr;
    }
    void reset()
    {
        if (m_ptr) (*Delete)(m_ptr);
        m_ptr = nullptr;
    }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

using Graphics = Owned<GpGraphics, &GdipDeleteGraphics>;
using Path = Owned<GpPath, &GdipDeletePath>;
using Brush = Owned<GpBrush, &GdipDeleteBrush>;
using Pen = Owned<GpPen, &GdipDeletePen>;
using Image = Owned<GpImage, &GdipDisposeImage>;

// The four 90-degree arcs of a rounded rectangle with corner squares of side d, closed.
inline void AddRoundedFigure(GpPath* path, REAL x, REAL y, REAL w, REAL h, REAL d)
{
    GdipAddPathArc(path, x, y, d, d, 180, 90);
    GdipAddPathArc(path, x + w - d, y, d, d, 270, 90);
    GdipAddPathArc(path, x + w - d, y + h - d, d, d, 0, 90);
    GdipAddPathArc(path, x, y + h - d, d, d, 90, 90);
    GdipClosePathFigure(path);
}

} // namespace gp
