#pragma once

#include <cstdint>
#include <string>

// The system's own description of a Win32 error code, trimmed of its line breaks and its closing
// full stop, with "（错误码 N）" appended.
std::wstring DescribeSystemError(uint32_t code);

// prefix + "：" + DescribeSystemError(code) + the hint for codes the user can act on.
std::wstring ComposeErrorMessage(const std::wstring& prefix, uint32_t code);

// The text without the hint of a refused access (5 or 1314), which advises running as
// administrator.
std::wstring WithoutWritableHint(const std::wstring& message);
