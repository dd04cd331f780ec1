#include "FeedbackBar.h"

#include <shellapi.h>
#include <shlwapi.h>

#include "Colors.h"
#include "HoverTracking.h"
#include "SystemLibrary.h"
#include "Dpi.h"
#include "FeedbackLinks.h"
#include "resource.h"

// The links are build settings (VARNELLE_LINK_* in the top-level CMakeLists).
const FeedbackEntry kFeedbackEntries[3] = {
    {IDC_FEEDBACK_QQ, L"QQ交流群", IDR_PNG_QQ, VARNELLE_LINK_QQ},
    {IDC_FEEDBACK_DOUYIN, L"抖音", IDR_PNG_DOUYIN, VARNELLE_LINK_DOUYIN},
    {IDC_FEEDBACK_BILIBILI, L"哔哩哔哩", IDR_PNG_BILIBILI, VARNELLE_LINK_BILIBILI},
};

namespace {

const wchar_t kLabel[] = L"联系作者";
constexpr int kLabelLength = 4;
constexpr gp::ARGB kHoverVeil = 0x20FFFFFF;
// Corner squares of the picture, as a share of its width.
constexpr float kCornerDiameter = 2.0f * 0.28f;

} // namespace

CFeedbackIconButton::~CFeedbackIconButton()
{
    ReleasePicture();
}

void CFeedbackIconButton::ReleasePicture()
{
    // The bitmap reads from the stream, so it goes first.
    m_image.reset();
    if (m_stream) {
        m_stream->Release();
        m_stream = nullptr;
    }
}

bool CFeedbackIconButton::LoadPngResource(UINT resourceId)
{
    ReleasePicture();

    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(resourceId), RT_RCDATA);
    if (!found) return false;
    HGLOBAL loaded = ::LoadResource(instance, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(instance, found);
    if (!bytes || size == 0) return false;

    m_stream = ::SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    if (!m_stream) return false;

    const gp::GpStatus status =
        gp::GdipCreateBitmapFromStream(m_stream, reinterpret_cast<gp::GpBitmap**>(m_image.out()));
    if (m_image && status == gp::Ok) return true;
    ReleasePicture();
    return false;
}

void CFeedbackIconButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr) return;
    CDC dc(item->hDC);
    const RECT rect = item->rcItem;
    dc.FillSolidRect(rect, UiColor(UiRole::Background));

    const int inset = (item->itemState & ODS_SELECTED) ? 2 : 1;
    RECT picture = rect;
    ::InflateRect(&picture, -inset, -inset);

    if (m_image) {
        gp::Graphics graphics;
        gp::GdipCreateFromHDC(dc.GetSafeHdc(), graphics.out());
        gp::GdipSetSmoothingMode(graphics.get(), gp::SmoothingModeAntiAlias);
        gp::GdipSetPixelOffsetMode(graphics.get(), gp::PixelOffsetModeHalf);
        gp::GdipSetInterpolationMode(graphics.get(), gp::InterpolationModeHighQualityBicubic);

        const auto x = static_cast<gp::REAL>(picture.left);
        const auto y = static_cast<gp::REAL>(picture.top);
        const auto w = static_cast<gp::REAL>(picture.right - picture.left);
        const auto h = static_cast<gp::REAL>(picture.bottom - picture.top);
        gp::Path path;
        gp::GdipCreatePath(gp::FillModeAlternate, path.out());
        gp::AddRoundedFigure(path.get(), x, y, w, h, kCornerDiameter * w);

        // A clip path is not anti-aliased, a fill is: the picture fills the rounded path as a
        // texture stretched over the rectangle, so its corners come out smooth. Mirrored tiles
        // keep the edge pixels from blending with transparency.
        UINT imageWidth = 0;
        UINT imageHeight = 0;
        gp::GdipGetImageWidth(m_image.get(), &imageWidth);
        gp::GdipGetImageHeight(m_image.get(), &imageHeight);
        gp::Brush fill;
        if (imageWidth > 0 && imageHeight > 0 &&
            gp::GdipCreateTexture(m_image.get(), gp::WrapModeTileFlipXY,
                                  reinterpret_cast<gp::GpTexture**>(fill.out())) == gp::Ok) {
            auto* texture = reinterpret_cast<gp::GpTexture*>(fill.get());
            gp::GdipScaleTextureTransform(texture, w / static_cast<gp::REAL>(imageWidth),
                                          h / static_cast<gp::REAL>(imageHeight), gp::MatrixOrderAppend);
            gp::GdipTranslateTextureTransform(texture, x, y, gp::MatrixOrderAppend);
            gp::GdipFillPath(graphics.get(), fill.get(), path.get());
        }
        if (m_hover) {
            gp::Brush veil;
            gp::GdipCreateSolidFill(kHoverVeil, reinterpret_cast<gp::GpSolidFill**>(veil.out()));
            gp::GdipFillPath(graphics.get(), veil.get(), path.get());
        }
        // The picture keeps its own colours; under high contrast a frame in the link colour
        // sets it off from any background.
        if (IsHighContrast()) {
            gp::Pen frame;
            gp::GdipCreatePen1(gp::ToArgb(UiColor(UiRole::Link)), 1.0f, gp::UnitWorld, frame.out());
            gp::GdipDrawPath(graphics.get(), frame.get(), path.get());
        }
    } else {
        // Without its picture the button still says which channel it is.
        CString text;
        GetWindowText(text);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(UiColor(UiRole::Link));
        RECT textRect = rect;
        dc.DrawText(text.Left(1), -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    // Windows sets ODS_NOFOCUSRECT until the keyboard is used in the window.
    if ((item->itemState & ODS_FOCUS) && !(item->itemState & ODS_NOFOCUSRECT)) {
        RECT focus = rect;
        ::InflateRect(&focus, -1, -1);
        dc.DrawFocusRect(&focus);
    }
}

void CFeedbackIconButton::OnMouseMove()
{
    if (m_hover) return;
    m_hover = true;
    RequestMouseLeave(m_hWnd);
    Invalidate(FALSE);
}

void CFeedbackIconButton::OnMouseLeave()
{
    m_hover = false;
    Invalidate(FALSE);
}

bool CFeedbackBar::CreateBar(CWnd* parent)
{
    if (parent == nullptr) return false;

    const wchar_t* windowClass =
        AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
    if (!CreateEx(WS_EX_CONTROLPARENT, windowClass, kLabel, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                  RECT{0, 0, 168, 24}, parent, IDC_FEEDBACK_BAR))
        return false;

    m_font = reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT));

    m_tooltip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
    m_tooltip.SetMaxTipWidth(320);

    for (int i = 0; i < 3; ++i) {
        const FeedbackEntry& entry = kFeedbackEntries[i];
        CFeedbackIconButton& button = m_buttons[i];
        if (!button.Create(entry.label, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, RECT{0, 0, 24, 24}, this,
                           entry.commandId))
            return false;
        button.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
        button.LoadPngResource(entry.pictureId);
        m_tooltip.AddTool(&button, entry.label);
    }
    m_tooltip.Activate(TRUE);
    return true;
}

void CFeedbackBar::Reposition(int right, int bottom, int dpi)
{
    if (!IsWindow()) return;
    // Below 96 DPI the bar keeps its 96-DPI size.
    const UINT effective = static_cast<UINT>(dpi > 96 ? dpi : 96);
    m_buttonSize = ScaleForDpi(24, effective);
    m_gap = ScaleForDpi(6, effective);

    SIZE text{};
    {
        CClientDC dc(this);
        HGDIOBJ previous = m_font ? dc.SelectObject(m_font) : nullptr;
        ::GetTextExtentPoint32W(dc.GetSafeHdc(), kLabel, kLabelLength, &text);
        if (m_font) dc.SelectObject(previous);
    }
    m_labelWidth = text.cx + ScaleForDpi(4, effective);

    const int total = 3 * (m_gap + m_buttonSize) + m_labelWidth;
    SetWindowPos(nullptr, right - total, bottom - m_buttonSize, total, m_buttonSize, SWP_NOZORDER | SWP_NOACTIVATE);
    int x = m_labelWidth + m_gap;
    for (CFeedbackIconButton& button : m_buttons) {
        if (button.IsWindow())
            button.SetWindowPos(nullptr, x, 0, m_buttonSize, m_buttonSize, SWP_NOZORDER | SWP_NOACTIVATE);
        x += m_buttonSize + m_gap;
    }
    Invalidate(FALSE);
}

BOOL CFeedbackBar::PreTranslateMessage(MSG* msg)
{
    // The tools are the buttons' windows, not subclassed by the tooltip: it sees the mouse only
    // through this relay.
    if (m_tooltip.IsWindow()) m_tooltip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CFeedbackBar::OnSetFont(HFONT font, BOOL redraw)
{
    m_font = font;
    for (CFeedbackIconButton& button : m_buttons) {
        if (button.IsWindow()) button.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }
    // The label keeps its width until the next Reposition measures it again.
    if (redraw) Invalidate(FALSE);
    return 0;
}

BOOL CFeedbackBar::OnEraseBkgnd(CDC* dc)
{
    RECT client{};
    GetClientRect(&client);
    dc->FillSolidRect(client, UiColor(UiRole::Background));
    return TRUE;
}

void CFeedbackBar::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, UiColor(UiRole::Background));

    RECT label{0, 0, m_labelWidth, client.bottom};
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(UiColor(UiRole::SecondaryText));
    HGDIOBJ previous = m_font ? dc.SelectObject(m_font) : nullptr;
    dc.DrawText(kLabel, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (m_font) dc.SelectObject(previous);
}

void CFeedbackBar::OnFeedback(UINT id)
{
    if (id < IDC_FEEDBACK_QQ || id > IDC_FEEDBACK_BILIBILI) return;
    const FeedbackEntry& entry = kFeedbackEntries[id - IDC_FEEDBACK_QQ];

    // Without shell32 the link counts as one that could not be opened.
    const auto shellExecute = SHELL32_FUNCTION(ShellExecuteW);
    INT_PTR result = 0;
    if (shellExecute)
        result = reinterpret_cast<INT_PTR>(shellExecute(m_hWnd, L"open", entry.link, nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return;

    CString text;
    text.Format(L"无法打开%ls链接，请检查默认浏览器是否可用。\n\n%ls", entry.label, entry.link);
    ::MessageBoxW(m_hWnd, text, kLabel, MB_ICONINFORMATION | MB_OK);
}

LRESULT CFeedbackBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFONT:
        return OnSetFont(reinterpret_cast<HFONT>(wParam), static_cast<BOOL>(lParam));
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND: {
        CDC dc(reinterpret_cast<HDC>(wParam));
        return OnEraseBkgnd(&dc);
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= IDC_FEEDBACK_QQ &&
            LOWORD(wParam) <= IDC_FEEDBACK_BILIBILI) {
            OnFeedback(LOWORD(wParam));
            return 0;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
