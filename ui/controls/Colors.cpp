#include "Colors.h"

namespace {

bool QuerySystemHighContrast()
{
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

struct RoleColors {
    UiRole role;
    COLORREF palette;
    int system; // GetSysColor index
};

// In role order. Under high contrast, text sits only on the surface whose text colour the theme
// pairs with it: window text on window, button text on button face, highlight text on highlight.
// Both button looks are then the system's button: button face at rest, highlight under the mouse.
constexpr RoleColors kRoles[] = {
    {UiRole::Background, palette::kBackground, COLOR_WINDOW},
    {UiRole::Card, palette::kCard, COLOR_WINDOW},
    {UiRole::CardBorder, palette::kCardBorder, COLOR_WINDOWTEXT},
    {UiRole::Text, palette::kText, COLOR_WINDOWTEXT},
    {UiRole::SecondaryText, palette::kSecondaryText, COLOR_WINDOWTEXT},
    {UiRole::AccentText, palette::kAccent, COLOR_WINDOWTEXT},
    {UiRole::ErrorText, palette::kErrorText, COLOR_WINDOWTEXT},
    {UiRole::SuccessText, palette::kSuccessText, COLOR_WINDOWTEXT},
    {UiRole::InputFill, palette::kCard, COLOR_WINDOW},
    {UiRole::InputText, palette::kText, COLOR_WINDOWTEXT},
    {UiRole::InputBorder, palette::kInputBorder, COLOR_WINDOWTEXT},
    {UiRole::InputFocusBorder, palette::kAccent, COLOR_HIGHLIGHT},
    {UiRole::DisabledFill, palette::kDisabledFill, COLOR_BTNFACE},
    {UiRole::DisabledBorder, palette::kCardBorder, COLOR_GRAYTEXT},
    {UiRole::DisabledText, palette::kDisabledText, COLOR_GRAYTEXT},
    {UiRole::ButtonFace, palette::kCard, COLOR_BTNFACE},
    {UiRole::ButtonHoverFace, palette::kCardBorder, COLOR_HIGHLIGHT},
    {UiRole::ButtonBorder, palette::kControlBorder, COLOR_BTNTEXT},
    {UiRole::ButtonText, palette::kText, COLOR_BTNTEXT},
    {UiRole::ButtonHoverText, palette::kText, COLOR_HIGHLIGHTTEXT},
    {UiRole::AccentFace, palette::kAccent, COLOR_BTNFACE},
    {UiRole::AccentHoverFace, palette::kAccentHover, COLOR_HIGHLIGHT},
    {UiRole::AccentBorder, palette::kAccent, COLOR_BTNTEXT},
    {UiRole::AccentHoverBorder, palette::kAccentHover, COLOR_BTNTEXT},
    {UiRole::AccentFaceText, palette::kWhite, COLOR_BTNTEXT},
    {UiRole::AccentHoverText, palette::kWhite, COLOR_HIGHLIGHTTEXT},
    {UiRole::Link, palette::kSecondaryText, COLOR_HOTLIGHT},
    {UiRole::BadgeFill, palette::kSuccessBadge, COLOR_HIGHLIGHT},
    {UiRole::BadgeMark, palette::kSuccessCheck, COLOR_HIGHLIGHTTEXT},
};

constexpr bool InRoleOrder()
{
    for (size_t i = 0; i < sizeof(kRoles) / sizeof(kRoles[0]); ++i) {
        if (static_cast<size_t>(kRoles[i].role) != i) return false;
    }
    return static_cast<size_t>(UiRole::BadgeMark) + 1 == sizeof(kRoles) / sizeof(kRoles[0]);
}
static_assert(InRoleOrder(), "one row per role, in the order of UiRole");

} // namespace

HighContrastQuery g_highContrastQuery = QuerySystemHighContrast;

bool IsHighContrast()
{
    return g_highContrastQuery();
}

COLORREF UiColor(UiRole role)
{
    const RoleColors& colors = kRoles[static_cast<size_t>(role)];
    return IsHighContrast() ? ::GetSysColor(colors.system) : colors.palette;
}

void CreateSurfaceBrushes(CBrush& back, CBrush& card)
{
    back.CreateSolidBrush(UiColor(UiRole::Background));
    card.CreateSolidBrush(UiColor(UiRole::Card));
}

void RecolorDialog(HWND dialog, CBrush& back, CBrush& card)
{
    CreateSurfaceBrushes(back, card);
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM) -> BOOL {
            ::SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
            return TRUE;
        },
        0);
    ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}
