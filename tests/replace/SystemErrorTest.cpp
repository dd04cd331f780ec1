#include "SystemError.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// What FormatMessageW itself says for the code, trimmed the way the product trims it.
std::wstring SystemText(DWORD code)
{
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : L"";
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return text;
}

} // namespace

TEST(DescribeSystemError, QuotesSystemTextAndCode)
{
    const std::wstring text = SystemText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(DescribeSystemError(2), text + L"（错误码 2）");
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
        {5, writable}, {1314, writable}, {32, inUse}, {33, inUse}, {2, L""}, {3, L""}, {267, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::wstring msg = ComposeErrorMessage(L"替换失败", c.code);
        EXPECT_EQ(msg, L"替换失败：" + DescribeSystemError(c.code) + c.hint);
        EXPECT_EQ(msg.find(L'\n'), std::wstring::npos);
    }
}
