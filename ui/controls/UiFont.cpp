#include "UiFont.h"

#include <initializer_list>

namespace {

bool SystemHasFace(const wchar_t* face)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    HDC dc = ::GetDC(nullptr);
    if (!dc) return false;
    bool found = false;
    ::EnumFontFamiliesExW(
        dc, &wanted,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM result) -> int {
            *reinterpret_cast<bool*>(result) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, dc);
    return found;
}

} // namespace

FaceInstalledQuery g_faceInstalled = SystemHasFace;

std::wstring ChooseUiFace()
{
    for (const wchar_t* face : {L"Microsoft YaHei UI", L"Microsoft YaHei"}) {
        if (g_faceInstalled(face)) return face;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) &&
        metrics.lfMessageFont.lfFaceName[0] != L'\0')
        return metrics.lfMessageFont.lfFaceName;
    // The mapper's choice, as before; nothing better is known.
    return L"Microsoft YaHei UI";
}

const wchar_t* UiFace()
{
    static const std::wstring face = ChooseUiFace();
    return face.c_str();
}
