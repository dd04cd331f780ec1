#pragma once

#include <string>

// The few string operations the dialogs need, over a plain std::wstring.
class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}
    CString(std::wstring text) : m_text(std::move(text)) {}

    operator const wchar_t*() const { return m_text.c_str(); }
    const wchar_t* GetString() const { return m_text.c_str(); }
    const std::wstring& Str() const { return m_text; }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }

    // Removes every leading and trailing character for which iswspace is true.
    CString& Trim();
    // Removes every leading and trailing occurrence of ch.
    CString& Trim(wchar_t ch);
    CString Left(int count) const;
    // printf-style formatting; wide strings take %ls.
    void Format(const wchar_t* format, ...);

    bool operator==(const CString& other) const { return m_text == other.m_text; }
    bool operator!=(const CString& other) const { return m_text != other.m_text; }

private:
    std::wstring m_text;
};
