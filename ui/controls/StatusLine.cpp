#include "StatusLine.h"

#include <cwctype>

#include "AccessibleProps.h"

namespace {

// A left-aligned static's drawing, with long words broken as an edit control breaks them.
constexpr UINT kFormat = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
constexpr wchar_t kEllipsis[] = L"\x2026";
constexpr int kTipWidth = 480;

std::wstring WindowTextOf(HWND hwnd)
{
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, &text[0], static_cast<int>(text.size()))));
    return text;
}

} // namespace

BOOL CStatusLine::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CStatic::Create(text, style, rect, parent, id)) return FALSE;
    m_tooltip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
    m_tooltip.SetMaxTipWidth(kTipWidth);
    m_tooltip.AddTool(this, text);
    m_tooltip.Activate(TRUE);
    return TRUE;
}

void CStatusLine::SetUrgent(bool urgent)
{
    if (m_urgent == static_cast<int>(urgent)) return;
    m_urgent = urgent;
    SetLiveRegion(m_hWnd, urgent);
}

RECT CStatusLine::TextRect(HDC dc) const
{
    RECT rect{};
    GetClientRect(&rect);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const int lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
    // The line shows each line of which at least half is inside it; the window clips the rest.
    int lines = (rect.bottom + lineHeight / 2) / lineHeight;
    if (lines < 1) lines = 1;
    if (rect.bottom < lines * lineHeight) rect.bottom = lines * lineHeight;
    return rect;
}

std::wstring CStatusLine::FittedText(HDC dc) const
{
    std::wstring text = WindowTextOf(m_hWnd);
    const RECT area = TextRect(dc);
    const auto fits = [&](const std::wstring& candidate) {
        RECT needed{0, 0, area.right, 0};
        ::DrawTextW(dc, candidate.c_str(), -1, &needed, kFormat | DT_CALCRECT);
        return needed.bottom <= area.bottom && needed.right <= area.right;
    };
    if (fits(text)) return text;

    // The longest start that fits with the ellipsis; it ends neither in a blank nor in half a
    // surrogate pair.
    const auto cut = [&](size_t length) {
        while (length > 0 && (iswspace(text[length - 1]) || IS_HIGH_SURROGATE(text[length - 1]))) --length;
        return text.substr(0, length) + kEllipsis;
    };
    size_t low = 0;
    size_t high = text.size();
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (fits(cut(middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return cut(low);
}

void CStatusLine::Paint(HDC dc)
{
    // Colours and brush come from the parent, as for the system's static.
    HWND parent = ::GetParent(m_hWnd);
    auto brush = reinterpret_cast<HBRUSH>(
        ::SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hWnd)));
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(::DefWindowProcW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                          reinterpret_cast<LPARAM>(m_hWnd)));
    RECT client{};
    GetClientRect(&client);
    ::FillRect(dc, &client, brush);

    auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ previous = font ? ::SelectObject(dc, font) : nullptr;
    const std::wstring shown = FittedText(dc);
    RECT rect = TextRect(dc);
    ::DrawTextW(dc, shown.c_str(), -1, &rect, kFormat);
    if (font) ::SelectObject(dc, previous);
}

LRESULT CStatusLine::OnSetText(const wchar_t* text)
{
    if (text == nullptr) text = L"";
    if (WindowTextOf(m_hWnd) == text) return TRUE;
    // The system's static would draw the new text at once, cut off; it is stored only, and drawn
    // with the next paint.
    const LRESULT result = ::DefWindowProcW(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    if (m_tooltip.IsWindow()) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = ::GetParent(m_hWnd);
        tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
        tool.lpszText = const_cast<wchar_t*>(text);
        m_tooltip.SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    Invalidate(FALSE);
    NotifyLiveRegionChanged(m_hWnd);
    return result;
}

BOOL CStatusLine::PreTranslateMessage(MSG* msg)
{
    // The tooltip hears of the pointer only through this relay.
    if (m_tooltip.IsWindow()) m_tooltip.RelayEvent(msg);
    return CStatic::PreTranslateMessage(msg);
}

LRESULT CStatusLine::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETTEXT:
        return OnSetText(reinterpret_cast<const wchar_t*>(lParam));
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(m_hWnd, &paint);
        Paint(dc);
        ::EndPaint(m_hWnd, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_NCHITTEST:
        // A static lets the pointer through to the dialog; this one keeps it for its tooltip.
        return HTCLIENT;
    case WM_NCDESTROY:
        if (m_urgent >= 0) ClearAccessibleProps(m_hWnd);
        break;
    default:
        break;
    }
    return CStatic::WindowProc(msg, wParam, lParam);
}
