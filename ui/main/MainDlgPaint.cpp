// Painting and colours of the main dialog.
#include "Colors.h"
#include "Dpi.h"
#include "MainDlg.h"
#include "RoundedRect.h"
#include "resource.h"

void CMainDlg::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, UiColor(UiRole::Background));

    // Each edge is scaled on its own, so the right edge is exactly ScaleForDpi(580).
    const RECT cards[] = {
        {Scale(20), Scale(16), Scale(580), Scale(116)},
        {Scale(20), Scale(126), Scale(580), Scale(282)},
    };
    for (const RECT& card : cards) {
        PaintRoundedRect(&dc, card, Scale(10), UiColor(UiRole::Card), UiColor(UiRole::CardBorder),
                         UiColor(UiRole::Background), 1.0f);
    }
    dc.FillSolidRect(Scale(36), Scale(224), Scale(528), Scale(1), UiColor(UiRole::CardBorder));
}

BOOL CMainDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

HBRUSH CMainDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    if (ctlColor == CTLCOLOR_DLG) return m_backBrush;
    // The folder box asks as a static while disabled; it answers with its own disabled colours, the
    // same as those of its frame.
    const int id = wnd ? wnd->GetDlgCtrlID() : 0;
    if (ctlColor != CTLCOLOR_STATIC || id == IDC_GAME_DIR) return CDialogEx::OnCtlColor(dc, wnd, ctlColor);

    const bool onCard = id >= IDC_STEP1_NUMBER && id <= IDC_STATUS;
    dc->SetBkColor(UiColor(onCard ? UiRole::Card : UiRole::Background));

    UiRole text = UiRole::Text;
    if (id == IDC_STATUS) {
        text = m_statusKind == StatusError     ? UiRole::ErrorText
               : m_statusKind == StatusSuccess ? UiRole::SuccessText
                                               : UiRole::SecondaryText;
    } else if (id == IDC_STEP1_NUMBER || id == IDC_STEP2_NUMBER) {
        text = UiRole::AccentText;
    } else if (id == IDC_SOURCE_INFO || id == IDC_HINT) {
        text = UiRole::SecondaryText;
    }
    dc->SetTextColor(UiColor(text));
    return onCard ? static_cast<HBRUSH>(m_cardBrush) : static_cast<HBRUSH>(m_backBrush);
}
