#pragma once

#include <cstdint>
#include <string>

// The system's own description of a Win32 error code, trimmed of its line breaks and its closing
// full stop, with "（错误码 N）" appended.
std::wstring DescribeSystemError(uint32_t code);

// prefix + "：" + DescribeSystemError(code) + the hint for codes the user can act on.
std::wstring ComposeErrorMessage(const std::wstring& prefix, uint32_t code);

// True for a text composed for a refused access (5 or 1314): it ends with their hint.
bool EndsWithWritableHint(const std::wstring& message);

// The same text without that hint.
std::wstring WithoutWritableHint(const std::wstring& message);
