#include "GameRootLocator.h"

#include <windows.h>

#include <algorithm>

#include "Directories.h"
#include "FileSystem.h"
#include "SystemError.h"

const size_t kMaxFoldersLookedInto = 64;
const wchar_t kNoGameRootText[] = L"未找到 rez\\UI\\Scripts\\Option。请选择穿越火线游戏根目录。";

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* lead)
{
    return text.rfind(lead, 0) == 0;
}

// End of the `count` elements that follow `from` (each ended by '\' or the text's end).
size_t SkipElements(const std::wstring& path, size_t from, int count)
{
    size_t at = from;
    for (int i = 0; i < count && at < path.size(); ++i) {
        const size_t slash = path.find(L'\\', at);
        at = slash == std::wstring::npos ? path.size() : slash + 1;
    }
    return at;
}

// Length of the drive's or share's root of a normalised absolute path, its separator included:
// "D:\", "\\server\share\", "\\?\D:\", "\\?\UNC\server\share\".
size_t VolumeRootLength(const std::wstring& path)
{
    if (StartsWith(path, L"\\\\?\\UNC\\")) return SkipElements(path, 8, 2);
    const size_t lead = StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\") ? 4 : 0;
    if (path.size() >= lead + 2 && path[lead + 1] == L':') {
        return std::min(path.size(), lead + 3);
    }
    if (lead == 0 && StartsWith(path, L"\\\\")) return SkipElements(path, 2, 2);
    return SkipElements(path, lead, 1);
}

bool IsVolumeRoot(const std::wstring& folder)
{
    return folder.size() <= VolumeRootLength(folder);
}

std::wstring WithoutTrailingSeparators(std::wstring path)
{
    const size_t root = VolumeRootLength(path);
    while (path.size() > root && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

// What the file system says of a path that is not there, or lies under a file.
bool IsNotFound(uint32_t code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY;
}

RootLocation Located(RootFinding finding, const std::wstring& root, const std::wstring& message)
{
    RootLocation location;
    location.finding = finding;
    location.root = root;
    location.message = message;
    return location;
}

RootLocation Failed(uint32_t code, const std::wstring& message)
{
    RootLocation location = Located(RootFinding::Failed, std::wstring(), message);
    location.code = code;
    return location;
}

uint32_t ListFolders(const std::wstring& folder, size_t limit, std::vector<std::wstring>& names)
{
    names.clear();
    WIN32_FIND_DATAW data;
    const HANDLE find =
        FindFirstFileExW(FileSystem::LongPathForm(FileSystem::AppendPath(folder, L"*")).c_str(), FindExInfoBasic,
                         &data, FindExSearchLimitToDirectories, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const uint32_t code = GetLastError();
        // An empty drive lists not even "." and "..".
        return code == ERROR_FILE_NOT_FOUND ? 0 : code;
    }
    uint32_t code = 0;
    for (;;) {
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
            names.push_back(name);
            if (names.size() >= limit) break;
        }
        if (!FindNextFileW(find, &data)) {
            code = GetLastError() == ERROR_NO_MORE_FILES ? 0 : GetLastError();
            break;
        }
    }
    FindClose(find);
    return code;
}

} // namespace

FolderQuestions FileSystemQuestions()
{
    FolderQuestions questions;
    questions.ask = [](const std::wstring& path) {
        FileSystem::PathStatus status;
        PathAnswer answer;
        answer.code = FileSystem::QueryStatus(path, status);
        answer.isDirectory = answer.code == 0 && status.kind == FileSystem::PathKind::Directory;
        return answer;
    };
    questions.listFolders = ListFolders;
    return questions;
}

std::wstring AboveRootText(const std::wstring& root)
{
    return L"这是游戏根目录的上一级。游戏根目录是：" + root;
}

RootLocation LocateGameRoot(const std::wstring& pathText, const FolderQuestions& questions)
{
    if (pathText.empty()) {
        return Failed(0, L"请先选择穿越火线游戏目录。");
    }
    std::wstring absolute;
    if (const uint32_t code = FileSystem::MakeAbsolute(pathText, absolute)) {
        return Failed(code, ComposeErrorMessage(L"无法解析目录", code));
    }
    const std::wstring path = WithoutTrailingSeparators(FileSystem::NormalizePath(absolute));
    const PathAnswer self = questions.ask(path);
    if (self.code != 0) {
        return Failed(self.code, ComposeErrorMessage(L"无法访问游戏目录", self.code));
    }

    const std::wstring start = self.isDirectory ? path : FileSystem::ParentPath(path);
    for (std::wstring folder = start;; folder = FileSystem::ParentPath(folder)) {
        const PathAnswer option = questions.ask(FileSystem::AppendPath(folder, kOptionFolder));
        if (option.code == 0 && option.isDirectory) {
            return Located(RootFinding::Root, folder, std::wstring());
        }
        if (folder == start && option.code != 0 && !IsNotFound(option.code)) {
            return Failed(option.code, ComposeErrorMessage(L"无法访问游戏 Option 目录", option.code));
        }
        if (IsVolumeRoot(folder) || FileSystem::ParentPath(folder) == folder) break;
    }
    if (!self.isDirectory) {
        return Located(RootFinding::NoGame, std::wstring(), L"所选路径不是有效的游戏目录。");
    }

    std::vector<std::wstring> names;
    if (const uint32_t code = questions.listFolders(path, kMaxFoldersLookedInto, names)) {
        return Failed(code, ComposeErrorMessage(L"无法访问游戏目录", code));
    }
    std::wstring found;
    for (size_t i = 0; i < names.size() && i < kMaxFoldersLookedInto; ++i) {
        const std::wstring inside = FileSystem::AppendPath(path, names[i]);
        const PathAnswer option = questions.ask(FileSystem::AppendPath(inside, kOptionFolder));
        if (option.code != 0 || !option.isDirectory) continue;
        if (!found.empty()) {
            return Located(RootFinding::NoGame, std::wstring(), kNoGameRootText);
        }
        found = inside;
    }
    if (found.empty()) {
        return Located(RootFinding::NoGame, std::wstring(), kNoGameRootText);
    }
    return Located(RootFinding::AboveRoot, found, AboveRootText(found));
}
