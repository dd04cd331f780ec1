#include "SystemError.h"

#include <windows.h>

#include "SrwLock.h"

namespace {

const wchar_t kWritableHint[] = L"。请确认目录可写，必要时以管理员身份运行程序。";
const wchar_t kInUseHint[] = L"。请先退出游戏及占用该文件的程序，然后重试。";

const wchar_t* HintFor(uint32_t code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return kWritableHint;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // ReplaceFileW's word on Windows for a game file held open by the running game.
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return kInUseHint;
    default:
        return nullptr;
    }
}

std::wstring LookUpSystemError(uint32_t code)
{
    wchar_t* buffer = nullptr;
    const DWORD count =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);

    std::wstring text;
    if (count != 0 && buffer != nullptr) {
        text.assign(buffer, count);
    } else {
        text = L"未知错误";
    }
    if (buffer != nullptr) {
        LocalFree(buffer);
    }

    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    // The code in brackets closes the sentence: "共享冲突（错误码 32）。", not "共享冲突。（错误码 32）".
    if (!text.empty() && (text.back() == L'。' || text.back() == L'.')) {
        text.pop_back();
    }
    text += L"（错误码 ";
    text += std::to_wstring(code);
    text += L"）";
    return text;
}

// The system's words for the codes met so far: a folder check that fails on every keystroke would
// otherwise look its message up each time, which costs more than the check itself. Any thread
// may describe an error.
class KnownDescriptions {
public:
    bool Find(uint32_t code, std::wstring& text)
    {
        const SrwExclusive locked(m_lock);
        for (size_t i = 0; i < m_count; ++i) {
            if (m_codes[i] != code) continue;
            text = m_texts[i];
            return true;
        }
        return false;
    }
    void Add(uint32_t code, const std::wstring& text)
    {
        const SrwExclusive locked(m_lock);
        m_codes[m_next] = code;
        m_texts[m_next] = text;
        m_next = (m_next + 1) % kSize;
        if (m_count < kSize) ++m_count;
    }

private:
    static const size_t kSize = 8;
    SRWLOCK m_lock = SRWLOCK_INIT;
    uint32_t m_codes[kSize] = {};
    std::wstring m_texts[kSize];
    size_t m_count = 0;
    size_t m_next = 0;
};

} // namespace

std::wstring DescribeSystemError(uint32_t code)
{
    // Never destroyed: a worker still checking a folder may describe an error while the process ends.
    static KnownDescriptions& known = *new KnownDescriptions;
    std::wstring text;
    if (known.Find(code, text)) return text;
    text = LookUpSystemError(code);
    known.Add(code, text);
    return text;
}

std::wstring ComposeErrorMessage(const std::wstring& prefix, uint32_t code)
{
    std::wstring text = prefix;
    text += L"：";
    text += DescribeSystemError(code);
    if (const wchar_t* hint = HintFor(code)) {
        text += hint;
    }
    return text;
}

std::wstring WithoutWritableHint(const std::wstring& message)
{
    const std::wstring hint = kWritableHint;
    const bool ends = message.size() >= hint.size() && message.compare(message.size() - hint.size(), hint.size(), hint) == 0;
    return ends ? message.substr(0, message.size() - hint.size()) : message;
}
