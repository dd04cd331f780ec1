#include "ReplaceConfig.h"

#include "Directories.h"
#include "FileSystem.h"
#include "SystemError.h"

#include <windows.h>

const wchar_t kConfigFileName[] = L"Option_SocialFunctionControl.txt";
const wchar_t kTempPrefix[] = L"chr";

TempFileGuard::~TempFileGuard()
{
    if (!m_path.empty()) {
        FileSystem::SetAttributes(m_path, FILE_ATTRIBUTE_NORMAL);
        FileSystem::RemoveFile(m_path);
    }
}

bool CreateTempCopy(const std::wstring& sourcePath, const std::wstring& targetFolder,
                    std::wstring& tempPath, std::wstring& message)
{
    if (uint32_t code = FileSystem::CreateTempFile(targetFolder, kTempPrefix, tempPath)) {
        message = ComposeErrorMessage(L"无法在目标目录创建临时文件", code);
        return false;
    }
    if (uint32_t code = FileSystem::CopyOver(sourcePath, tempPath)) {
        message = ComposeErrorMessage(L"无法复制文件", code);
        return false;
    }
    if (uint32_t code = FileSystem::SetAttributes(tempPath, FILE_ATTRIBUTE_NORMAL)) {
        message = ComposeErrorMessage(L"无法设置临时文件属性", code);
        return false;
    }
    // CopyFileW does not flush and ReplaceFileW does not write through: without this a
    // power cut right after a reported success can leave the game's file empty. Done after
    // the attributes are cleared, since a read-only copy cannot be opened for writing.
    if (uint32_t code = FileSystem::FlushToDisk(tempPath)) {
        message = ComposeErrorMessage(L"无法复制文件", code);
        return false;
    }
    return true;
}

namespace {

// ReplaceFileW without a backup name reports these when the game's file has already left
// its name while the new content is still under the temporary name.
bool LeavesTargetNameEmpty(uint32_t code)
{
    return code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

} // namespace

ReplaceOutcome ReplaceConfigFile(const std::wstring& programDirectory,
                                 const std::wstring& gameRootText)
{
    ReplaceOutcome outcome;
    if (!LocateOptionDirectory(gameRootText, outcome.m_message)) {
        return outcome;
    }

    std::wstring root;
    if (uint32_t code = FileSystem::MakeAbsolute(gameRootText, root)) {
        outcome.m_message = ComposeErrorMessage(L"无法解析游戏目录", code);
        return outcome;
    }
    root = FileSystem::NormalizePath(root);
    const std::wstring target =
        FileSystem::AppendPath(FileSystem::AppendPath(root, kOptionFolder), kConfigFileName);
    outcome.m_targetPath = target;

    if (programDirectory.empty()) {
        outcome.m_message = L"无法确定程序所在目录。";
        return outcome;
    }
    std::wstring programFolder;
    if (uint32_t code = FileSystem::MakeAbsolute(programDirectory, programFolder)) {
        outcome.m_message = ComposeErrorMessage(L"无法解析程序目录", code);
        return outcome;
    }
    const std::wstring source =
        FileSystem::AppendPath(FileSystem::NormalizePath(programFolder), kConfigFileName);

    uint32_t sourceAttributes = 0;
    uint32_t sourceCode = FileSystem::QueryAttributes(source, sourceAttributes);
    if (sourceCode == 0 && (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        sourceCode = ERROR_DIRECTORY;
    }
    if (sourceCode != 0) {
        outcome.m_message = std::wstring(L"找不到或无法读取程序同目录下的 ") + kConfigFileName +
                            L"。\n" + source + L"\n" + DescribeSystemError(sourceCode);
        return outcome;
    }

    // The identity catches what the text cannot (letter case, links); the text catches a
    // file whose identity cannot be read. Both are always asked.
    bool sameIdentity = false;
    const uint32_t identityCode = FileSystem::QuerySameFile(source, target, sameIdentity);
    const bool sameText = FileSystem::ComparePaths(source, target) == 0;
    if (sameText || (identityCode == 0 && sameIdentity)) {
        outcome.m_message = L"程序文件和目标文件是同一个文件，请将程序和 TXT 放在游戏目录之外。";
        return outcome;
    }

    uint32_t targetAttributes = 0;
    const uint32_t targetCode = FileSystem::QueryAttributes(target, targetAttributes);
    const bool targetExists = targetCode == 0;
    if (!targetExists && targetCode != ERROR_FILE_NOT_FOUND && targetCode != ERROR_PATH_NOT_FOUND) {
        outcome.m_message = ComposeErrorMessage(L"无法检查目标文件", targetCode);
        return outcome;
    }
    // ReplaceFileW would move a folder aside under Wine; Windows refuses. Stop either way.
    if (targetExists && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        outcome.m_message = L"目标 TXT 路径被同名目录占用，未替换文件。";
        return outcome;
    }

    const std::wstring targetFolder = FileSystem::ParentPath(target);
    TempFileGuard guard;
    if (!CreateTempCopy(source, targetFolder, guard.Path(), outcome.m_message)) {
        return outcome;
    }
    const std::wstring temp = guard.Path();

    uint32_t swapCode = targetExists ? FileSystem::ReplaceWith(target, temp)
                                     : FileSystem::MoveWriteThrough(temp, target);
    if (swapCode != 0 && targetExists && LeavesTargetNameEmpty(swapCode)) {
        uint32_t attributes = 0;
        if (FileSystem::QueryAttributes(target, attributes) != 0) {
            // The game has no file under its name and the new content exists only in the
            // temporary file: put it in place, or keep it rather than delete it. A name found
            // taken means the game's file is there after all, and the copy can go.
            const uint32_t moveCode = FileSystem::MoveWriteThrough(temp, target);
            if (moveCode == 0) {
                swapCode = 0;
            } else if (moveCode != ERROR_ALREADY_EXISTS && moveCode != ERROR_FILE_EXISTS) {
                guard.Release();
            }
        }
    }
    if (swapCode != 0) {
        outcome.m_message = ComposeErrorMessage(L"替换失败", swapCode);
        return outcome;
    }

    guard.Release();
    outcome.m_succeeded = true;
    outcome.m_message = L"替换成功，称号开关配置已恢复。";
    return outcome;
}
