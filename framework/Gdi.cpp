#include "Gdi.h"

#include "Wnd.h"

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (object == nullptr) return FALSE;
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr) return FALSE;
    const BOOL deleted = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return deleted;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc->GetSafeHdc(), width, height));
}

CDC::~CDC()
{
    if (m_owned && m_hDC) ::DeleteDC(m_hDC);
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    HDC created = ::CreateCompatibleDC(dc ? dc->GetSafeHdc() : nullptr);
    if (!created) return FALSE;
    if (m_owned && m_hDC) ::DeleteDC(m_hDC);
    m_hDC = created;
    m_owned = true;
    return TRUE;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    const RECT rect{x, y, x + cx, y + cy};
    FillSolidRect(rect, color);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->GetSafeHwnd())
{
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
    m_saved = m_hDC ? ::SaveDC(m_hDC) : 0;
}

CPaintDC::~CPaintDC()
{
    if (m_saved) ::RestoreDC(m_hDC, m_saved);
    ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd->GetSafeHwnd())
{
    m_hDC = ::GetDC(m_hWnd);
    m_saved = m_hDC ? ::SaveDC(m_hDC) : 0;
}

CClientDC::~CClientDC()
{
    if (m_saved) ::RestoreDC(m_hDC, m_saved);
    if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd->GetSafeHwnd())
{
    m_hDC = ::GetWindowDC(m_hWnd);
    m_saved = m_hDC ? ::SaveDC(m_hDC) : 0;
}

CWindowDC::~CWindowDC()
{
    if (m_saved) ::RestoreDC(m_hDC, m_saved);
    if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
}
