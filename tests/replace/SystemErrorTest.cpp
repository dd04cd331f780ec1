#include "SystemError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>

TEST(DescribeSystemError, QuotesSystemTextAndCode)
{
    const std::wstring text = SystemTextBeforeCode(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(DescribeSystemError(2), text + L"（错误码 2）");
}

// The system ends its sentence with a full stop; the code in brackets closes it instead, so the
// text reads "共享冲突（错误码 32）。请先…". The Chinese texts come with a Chinese thread locale
// where the system has them (Wine always; Windows with the Chinese language installed).
TEST(DescribeSystemError, DropsTheSystemsFullStopBeforeTheCode)
{
    const LCID previous = GetThreadLocale();
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT));
    // A code no other test describes: the descriptions are kept per code once looked up.
    const std::wstring system = SystemText(ERROR_INVALID_PARAMETER);
    const std::wstring described = DescribeSystemError(ERROR_INVALID_PARAMETER);
    SetThreadLocale(previous);
    ASSERT_FALSE(system.empty());
    ASSERT_TRUE(system.back() == L'。' || system.back() == L'.') << "the system's text has no full stop";
    EXPECT_EQ(described, system.substr(0, system.size() - 1) + L"（错误码 87）");

    const std::wstring sharing = SystemText(ERROR_SHARING_VIOLATION);
    ASSERT_FALSE(sharing.empty());
    ASSERT_TRUE(sharing.back() == L'。' || sharing.back() == L'.');
    EXPECT_EQ(ComposeErrorMessage(L"替换失败", ERROR_SHARING_VIOLATION),
              L"替换失败：" + sharing.substr(0, sharing.size() - 1) + L"（错误码 32）。请先退出游戏及占用该文件的程序，然后重试。");
}

TEST(DescribeSystemError, UnknownCodeFallsBackAndLargeCodesStayUnsigned)
{
    EXPECT_EQ(DescribeSystemError(0xDEADBEEF), L"未知错误（错误码 3735928559）");
    EXPECT_EQ(DescribeSystemError(4294967295u), L"未知错误（错误码 4294967295）");
}

TEST(ComposeErrorMessage, HintTable)
{
    const std::wstring writable = L"。请确认目录可写，必要时以管理员身份运行程序。";
    const std::wstring inUse = L"。请先退出游戏及占用该文件的程序，然后重试。";
    const struct {
        DWORD code;
        std::wstring hint;
    } cases[] = {
        {5, writable}, {1314, writable}, {32, inUse}, {33, inUse}, {1175, inUse},
        {2, L""},      {3, L""},         {267, L""},  {1176, L""}, {1177, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::wstring msg = ComposeErrorMessage(L"替换失败", c.code);
        EXPECT_EQ(msg, L"替换失败：" + DescribeSystemError(c.code) + c.hint);
        EXPECT_EQ(msg.find(L'\n'), std::wstring::npos);
    }
}

// Known and unknown codes alike, codes above 2147483647 included: the system's own text (or
// the fallback), then the code as an unsigned decimal number.
TEST(DescribeSystemError, FollowsFormatMessageForEveryCode)
{
    const DWORD codes[] = {2, 3, 5, 32, 33, 111, 183, 267, 1176, 1177, 1314, 2147483648u, 0x80070005u, 4294967295u};
    for (DWORD code : codes) {
        SCOPED_TRACE(code);
        const std::wstring text = SystemTextBeforeCode(code);
        const std::wstring expected =
            (text.empty() ? std::wstring(L"未知错误") : text) + L"（错误码 " + std::to_wstring(uint64_t(code)) + L"）";
        EXPECT_EQ(DescribeSystemError(code), expected);
    }
}
