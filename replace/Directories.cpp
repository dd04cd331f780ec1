#include "Directories.h"

#include "FileSystem.h"
#include "SystemError.h"

#include <vector>

const wchar_t kOptionFolder[] = L"rez\\UI\\Scripts\\Option";

std::wstring GetProgramDirectory()
{
    std::vector<wchar_t> buffer(260, L'\0');
    for (;;) {
        const uint32_t size = static_cast<uint32_t>(buffer.size());
        const uint32_t count = FileSystem::ReadProgramFileName(buffer.data(), size);
        if (count == 0) {
            return std::wstring();
        }
        if (count < size) {
            return FileSystem::ParentPath(std::wstring(buffer.data(), count));
        }
        // Cut short: no Windows path reaches 32768 characters, so stop there.
        if (size >= 32768) {
            return std::wstring();
        }
        buffer.assign(size_t{size} * 2, L'\0');
    }
}

bool ResolveGameRoot(const std::wstring& gameRootText, std::wstring& root, std::wstring& message)
{
    if (gameRootText.empty()) {
        message = L"请先选择穿越火线游戏目录。";
        return false;
    }
    std::wstring absolute;
    if (uint32_t code = FileSystem::MakeAbsolute(gameRootText, absolute)) {
        message = ComposeErrorMessage(L"无法解析目录", code);
        return false;
    }
    root = FileSystem::NormalizePath(absolute);

    FileSystem::PathStatus status;
    const uint32_t code = FileSystem::QueryStatus(root, status);
    if (code == 0 && status.kind == FileSystem::PathKind::Directory) {
        return true;
    }
    message = code != 0 ? ComposeErrorMessage(L"无法访问游戏目录", code) : L"所选路径不是有效的游戏目录。";
    return false;
}

bool LocateOptionDirectory(const std::wstring& gameRootText, std::wstring& message)
{
    message.clear();
    std::wstring root;
    if (!ResolveGameRoot(gameRootText, root, message)) {
        return false;
    }
    const std::wstring optionFolder = FileSystem::AppendPath(root, kOptionFolder);

    FileSystem::PathStatus status;
    const uint32_t code = FileSystem::QueryStatus(optionFolder, status);
    if (code == 0 && status.kind == FileSystem::PathKind::Directory) {
        return true;
    }
    message = code != 0 ? ComposeErrorMessage(L"无法访问游戏 Option 目录", code)
                        : L"未找到 rez\\UI\\Scripts\\Option。请选择穿越火线游戏根目录。";
    return false;
}
