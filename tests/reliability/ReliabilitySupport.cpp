#include "ReliabilitySupport.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

void AddEntries(const std::wstring& root, const std::wstring& relative, TreeSnapshot& snapshot)
{
    WIN32_FIND_DATAW data;
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring entry = relative.empty() ? name : relative + L"\\" + name;
        const DWORD attributes = data.dwFileAttributes;
        std::string& description = snapshot[entry];
        description = std::to_string(attributes);
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            description += " link";
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            AddEntries(root, entry, snapshot);
        } else {
            description += " " + ReadBytes(root + L"\\" + entry);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

const wchar_t* const kFixedTexts[] = {
    L"请先选择穿越火线游戏目录。",
    L"所选路径不是有效的游戏目录。",
    L"未找到 rez\\UI\\Scripts\\Option。请选择穿越火线游戏根目录。",
    L"无法确定程序所在目录。",
    L"程序文件和目标文件是同一个文件，请将程序和 TXT 放在游戏目录之外。",
    L"目标 TXT 路径被同名目录占用，未替换文件。",
    L"替换成功，称号开关配置已恢复。",
};

const wchar_t* const kPrefixes[] = {
    L"无法解析目录",         L"无法访问游戏目录", L"无法访问游戏 Option 目录",   L"无法解析游戏目录",
    L"无法解析程序目录",     L"无法检查目标文件", L"无法在目标目录创建临时文件", L"无法复制文件",
    L"无法设置临时文件属性", L"替换失败",
};

std::wstring HintFor(uint32_t code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return L"。请确认目录可写，必要时以管理员身份运行程序。";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return L"。请先退出游戏及占用该文件的程序，然后重试。";
    default:
        return L"";
    }
}

} // namespace

TreeSnapshot SnapshotTree(const std::wstring& root)
{
    TreeSnapshot snapshot;
    AddEntries(root, L"", snapshot);
    return snapshot;
}

bool IsKnownMessage(const std::wstring& message, std::string& why)
{
    for (const wchar_t* text : kFixedTexts) {
        if (message == text) {
            return true;
        }
    }
    const std::wstring codeStart = L"（错误码 ";
    for (const wchar_t* prefix : kPrefixes) {
        const std::wstring head = std::wstring(prefix) + L"：";
        if (message.compare(0, head.size(), head) != 0) {
            continue;
        }
        const size_t at = message.rfind(codeStart);
        if (at == std::wstring::npos) {
            why = "no error code";
            return false;
        }
        const uint32_t code = std::wcstoul(message.c_str() + at + codeStart.size(), nullptr, 10);
        const std::wstring system = SystemTextBeforeCode(code);
        const std::wstring expected =
            head + (system.empty() ? L"未知错误" : system) + codeStart + std::to_wstring(code) + L"）" + HintFor(code);
        if (message == expected) {
            return true;
        }
        why = "composed text differs from " + Narrow(expected);
        return false;
    }
    why = "neither a fixed text nor a known prefix";
    return false;
}
