#include "AfxString.h"

#include <cstdarg>
#include <cstdio>
#include <cwctype>

CString& CString::Trim()
{
    size_t begin = 0;
    size_t end = m_text.size();
    while (begin < end && std::iswspace(m_text[begin])) ++begin;
    while (end > begin && std::iswspace(m_text[end - 1])) --end;
    m_text = m_text.substr(begin, end - begin);
    return *this;
}

CString& CString::Trim(wchar_t ch)
{
    size_t begin = 0;
    size_t end = m_text.size();
    while (begin < end && m_text[begin] == ch) ++begin;
    while (end > begin && m_text[end - 1] == ch) --end;
    m_text = m_text.substr(begin, end - begin);
    return *this;
}

CString CString::Left(int count) const
{
    if (count <= 0) return CString();
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

void CString::Format(const wchar_t* format, ...)
{
    // vswprintf cannot count without writing: grow the buffer until the text fits.
    std::wstring buffer(128, L'\0');
    for (;;) {
        std::va_list args;
        va_start(args, format);
        const int length = std::vswprintf(&buffer[0], buffer.size(), format, args);
        va_end(args);
        if (length >= 0 && static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            m_text = std::move(buffer);
            return;
        }
        if (buffer.size() >= (1u << 20)) {
            m_text.clear();
            return;
        }
        buffer.assign(buffer.size() * 2, L'\0');
    }
}
