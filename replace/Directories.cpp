#include "Directories.h"

#include "FileSystem.h"
#include "SystemError.h"

#include <vector>

const wchar_t kOptionFolder[] = L"rez\\UI\\Scripts\\Option";
const wchar_t kLinkInGameFolderText[] =
    L"游戏目录中含有链接（rez\\UI\\Scripts\\Option 中的文件夹或配置文件是链接），以管理员身份运行的程序不会跟随链接，"
    L"未替换文件。请删除链接后重试。";

uint32_t PinOptionFolder(const std::wstring& root, std::wstring& finalRoot, FileSystem::PinnedFolders& pinned)
{
    if (uint32_t code = FileSystem::ResolveFinalPath(root, finalRoot)) {
        return code;
    }
    return pinned.Pin(finalRoot, kOptionFolder);
}

std::wstring GetProgramFile()
{
    std::vector<wchar_t> buffer(260, L'\0');
    for (;;) {
        const uint32_t size = static_cast<uint32_t>(buffer.size());
        const uint32_t count = FileSystem::ReadProgramFileName(buffer.data(), size);
        if (count == 0) {
            return std::wstring();
        }
        if (count < size) {
            return std::wstring(buffer.data(), count);
        }
        // Cut short: no Windows path reaches 32768 characters, so stop there.
        if (size >= 32768) {
            return std::wstring();
        }
        buffer.assign(size_t{size} * 2, L'\0');
    }
}

std::wstring GetProgramDirectory()
{
    const std::wstring file = GetProgramFile();
    return file.empty() ? file : FileSystem::ParentPath(file);
}

bool ResolveGameRoot(const std::wstring& gameRootText, std::wstring& root, std::wstring& message, uint32_t* code)
{
    uint32_t unused = 0;
    uint32_t& failure = code ? *code : unused;
    failure = 0;
    if (gameRootText.empty()) {
        message = L"请先选择穿越火线游戏目录。";
        return false;
    }
    std::wstring absolute;
    failure = FileSystem::MakeAbsolute(gameRootText, absolute);
    if (failure != 0) {
        message = ComposeErrorMessage(L"无法解析目录", failure);
        return false;
    }
    root = FileSystem::NormalizePath(absolute);

    FileSystem::PathStatus status;
    failure = FileSystem::QueryStatus(root, status);
    if (failure == 0 && status.kind == FileSystem::PathKind::Directory) {
        return true;
    }
    message = failure != 0 ? ComposeErrorMessage(L"无法访问游戏目录", failure) : L"所选路径不是有效的游戏目录。";
    return false;
}

bool LocateOptionDirectory(const std::wstring& gameRootText, std::wstring& message, uint32_t* failure)
{
    message.clear();
    std::wstring root;
    if (!ResolveGameRoot(gameRootText, root, message, failure)) {
        return false;
    }
    const std::wstring optionFolder = FileSystem::AppendPath(root, kOptionFolder);

    FileSystem::PathStatus status;
    uint32_t code = FileSystem::QueryStatus(optionFolder, status);
    if (code == 0 && status.kind == FileSystem::PathKind::Directory) {
        if (!FileSystem::ProcessElevated()) {
            return true;
        }
        // An elevated process goes through no link below the root. The folders' own attributes
        // tell, without holding each: this check runs at every keystroke, on slow drives too, and
        // the replacement holds the folders and checks them again through handles.
        code = FileSystem::FindLinkBelow(root, kOptionFolder);
        if (code == FileSystem::kLinkRefused) {
            message = kLinkInGameFolderText;
            if (failure) *failure = code;
            return false;
        }
        if (code == 0) {
            return true;
        }
    }
    message = code != 0 ? ComposeErrorMessage(L"无法访问游戏 Option 目录", code)
                        : L"未找到 rez\\UI\\Scripts\\Option。请选择穿越火线游戏根目录。";
    if (failure) *failure = code;
    return false;
}
