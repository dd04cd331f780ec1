// The interface face on systems with both Chinese faces, with only Windows 7's, and with neither.
#include "UiFont.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::set<std::wstring> g_installed;

std::wstring MessageFace()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    EXPECT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    return metrics.lfMessageFont.lfFaceName;
}

} // namespace

TEST(UiFont, TakesTheUiFaceThenWindows7sThenTheMessageFont)
{
    ASSERT_FALSE(MessageFace().empty());
    const struct {
        const char* name;
        std::set<std::wstring> installed;
        std::wstring face;
    } cases[] = {
        {"Windows 8 and later", {L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun"}, L"Microsoft YaHei UI"},
        {"Windows 7", {L"Microsoft YaHei", L"SimSun"}, L"Microsoft YaHei"},
        {"neither", {L"SimSun"}, MessageFace()},
    };
    const FaceInstalledQuery saved = g_faceInstalled;
    g_faceInstalled = [](const wchar_t* face) { return g_installed.count(face) != 0; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_installed = c.installed;
        EXPECT_EQ(ChooseUiFace(), c.face);
    }
    g_faceInstalled = saved;
}

TEST(UiFont, FontsUseTheFaceChosenOnce)
{
    const std::wstring chosen = UiFace();
    EXPECT_EQ(UiFace(), chosen);
    HFONT font = CreateUiFont(14, FW_SEMIBOLD);
    LOGFONTW made{};
    ASSERT_TRUE(::GetObjectW(font, sizeof(made), &made));
    ::DeleteObject(font);
    EXPECT_EQ(std::wstring(made.lfFaceName), chosen);
    EXPECT_EQ(made.lfHeight, -14);
    EXPECT_EQ(made.lfWeight, FW_SEMIBOLD);
}
