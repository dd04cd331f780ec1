#include "MainDlgDriver.h"

namespace {

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

std::wstring MainDlgDriver::StatusText() const
{
    return TextOf(m_dlg.m_status.GetSafeHwnd());
}

std::wstring MainDlgDriver::SourceLine() const
{
    return TextOf(m_dlg.m_sourceInfo.GetSafeHwnd());
}
