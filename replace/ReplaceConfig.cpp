#include "ReplaceConfig.h"

#include "Directories.h"
#include "FileSystem.h"
#include "SystemError.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

const wchar_t kConfigFileName[] = VARNELLE_CONFIG_FILE_NAME;
const wchar_t kTempPrefix[] = L"chr";
const wchar_t kLinkedSourceText[] = L"程序同目录下的 " VARNELLE_CONFIG_FILE_NAME L" 是链接，以管理员身份运行的程序不会读取链接，"
                                    L"未替换文件。请放入文件本身后重试。";

namespace {

// On Windows, scanners, the search indexer and sync clients open a new file for a moment;
// these codes clear once they let go. Each step starts again from the shortest pause.
const uint32_t kRetryPauses[] = {10, 20, 40, 80, 120, 160, 200, 250};

bool ClearsByWaiting(uint32_t code)
{
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

} // namespace

namespace {

// A step refused for a link gets the link's own text, whichever step met it.
std::wstring ComposeStepFailure(const wchar_t* prefix, uint32_t code)
{
    return code == FileSystem::kLinkRefused ? kLinkInGameFolderText : ComposeErrorMessage(prefix, code);
}

// The outcome of a step that failed with `code`, in the words ComposeStepFailure gives it.
void FailStep(ReplaceOutcome& outcome, ReplaceStep step, const wchar_t* prefix, uint32_t code)
{
    outcome.m_message = ComposeStepFailure(prefix, code);
    outcome.m_code = code;
    outcome.m_step = step;
}

} // namespace

uint32_t RetryBudget::Spent() const
{
    if (m_firstPause == 0) {
        return m_paused;
    }
    const uint64_t passed = GetTickCount64() - m_firstPause;
    return passed > m_paused ? static_cast<uint32_t>(std::min<uint64_t>(passed, UINT32_MAX)) : m_paused;
}

uint32_t RetryBudget::Retry(const std::function<uint32_t()>& step)
{
    uint32_t code = step();
    for (size_t tries = 0; ClearsByWaiting(code); ++tries) {
        const uint32_t spent = Spent();
        if (spent >= m_limit) {
            break;
        }
        const size_t last = sizeof(kRetryPauses) / sizeof(kRetryPauses[0]) - 1;
        const uint32_t pause = std::min(kRetryPauses[std::min(tries, last)], m_limit - spent);
        if (m_firstPause == 0) {
            m_firstPause = GetTickCount64();
        }
        m_paused += pause;
        FileSystem::Pause(pause);
        code = step();
    }
    return code;
}

namespace {

// A file that is no longer there counts as removed.
bool IsGone(uint32_t code)
{
    return code == 0 || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

} // namespace

std::wstring TempFileGuard::Finish()
{
    std::wstring stray;
    if (!m_path.empty()) {
        FileSystem::SetAttributes(m_path, FILE_ATTRIBUTE_NORMAL);
        const uint32_t code = m_budget.Retry([&] { return FileSystem::RemoveFile(m_path); });
        if (!IsGone(code)) {
            stray = m_path;
        }
        m_path.clear();
    }
    return stray;
}

TempFileGuard::~TempFileGuard()
{
    // Nothing may leave a destructor, and a failed removal is not reported anyway.
    try {
        Finish();
    } catch (...) {
    }
}

bool RemoveTempFile(const std::wstring& path)
{
    // Called again after the replacement, when its folder is no longer held: an elevated process
    // deletes nothing in a folder that a link has taken the place of meanwhile.
    FileSystem::PinnedFolders pinned;
    if (FileSystem::ProcessElevated() && pinned.Pin(FileSystem::ParentPath(path), std::wstring()) != 0) {
        return false;
    }
    FileSystem::SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
    return IsGone(FileSystem::RemoveFile(path));
}

bool CreateTempCopy(const std::wstring& sourcePath, const std::wstring& targetFolder, std::wstring& tempPath,
                    std::wstring& message, RetryBudget& budget, uint32_t* code)
{
    const auto failed = [&](const wchar_t* prefix, uint32_t failure) {
        message = ComposeStepFailure(prefix, failure);
        if (code) *code = failure;
        return false;
    };
    if (uint32_t failure = FileSystem::CreateTempFile(targetFolder, kTempPrefix, tempPath)) {
        return failed(L"无法在目标目录创建临时文件", failure);
    }
    if (uint32_t failure = budget.Retry([&] { return FileSystem::CopyOver(sourcePath, tempPath); })) {
        return failed(L"无法复制文件", failure);
    }
    if (uint32_t failure = FileSystem::SetAttributes(tempPath, FILE_ATTRIBUTE_NORMAL)) {
        return failed(L"无法设置临时文件属性", failure);
    }
    // CopyFileW does not flush and ReplaceFileW does not write through: without this a
    // power cut right after a reported success can leave the game's file empty. Done after
    // the attributes are cleared, since a read-only copy cannot be opened for writing.
    if (uint32_t failure = budget.Retry([&] { return FileSystem::FlushToDisk(tempPath); })) {
        return failed(L"无法复制文件", failure);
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

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Whether GetTempFileNameW could have given the name with our prefix: "chr", one to four
// hexadecimal digits, ".tmp", in any letter case.
bool IsTempFileName(const std::wstring& name)
{
    const size_t digits = name.size() >= 7 ? name.size() - 7 : 0;
    if (digits < 1 || digits > 4 || _wcsnicmp(name.c_str(), kTempPrefix, 3) != 0 ||
        _wcsicmp(name.c_str() + 3 + digits, L".tmp") != 0) {
        return false;
    }
    for (size_t i = 3; i < 3 + digits; ++i) {
        if (!IsHexDigit(name[i])) {
            return false;
        }
    }
    return true;
}

// Temporary files of earlier runs, left by a removal that never got through. Called at the start
// of every replacement whose option folder exists, the game's file there or not: a copy kept
// after a lost swap holds what the prepared file beside the program holds, which this run puts
// in place again. Failures change nothing for this run.
void RemoveLeftovers(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    FileSystem::ListNames(folder, names);
    for (const std::wstring& name : names) {
        if (IsTempFileName(name)) {
            RemoveTempFile(FileSystem::AppendPath(folder, name));
        }
    }
}

// The game's file left its name and the new content could not be moved there: say where
// the content is and how to put it in place.
std::wstring KeptCopyMessage(uint32_t swapCode, uint32_t moveCode, const std::wstring& kept)
{
    return L"替换失败，游戏的配置文件未能放回原处（错误码 " + std::to_wstring(swapCode) + L"，恢复时错误码 " +
           std::to_wstring(moveCode) + L"）。\n新内容保存在：\n" + kept + L"\n请将此文件重命名为 " + kConfigFileName +
           L"，或用 WeGame 修复游戏。";
}

// What SetFileAttributesW sets; it leaves the others (compressed, sparse, a link...) alone
// and takes FILE_ATTRIBUTE_NORMAL only on its own.
const uint32_t kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

uint32_t Settable(uint32_t attributes)
{
    attributes &= kSettableAttributes;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Players mark the game's file read-only so that the launcher cannot revert it, and
// ReplaceFileW refuses such a file. The mark goes just before the swap; whatever file ends
// under the game's name gets it back (the new one, or the old one on a failure), and so does a
// copy kept for the player to rename. A scanner that opens the file for a moment is waited
// for, from the replacement's budget.
class ReadOnlyMark {
public:
    ReadOnlyMark(const std::wstring& path, uint32_t attributes, RetryBudget& budget)
        : m_path(path), m_attributes(attributes), m_budget(budget)
    {
    }
    ~ReadOnlyMark()
    {
        if (!m_cleared) {
            return;
        }
        // Nothing may leave a destructor; the failure being reported is the earlier one.
        try {
            m_budget.Retry([&] { return FileSystem::SetAttributes(m_path, Settable(m_attributes)); });
        } catch (...) {
        }
    }
    ReadOnlyMark(const ReadOnlyMark&) = delete;
    ReadOnlyMark& operator=(const ReadOnlyMark&) = delete;

    // Clears the mark, if the file has one; the file's other attributes stay. A file gone
    // meanwhile has no mark to clear, and the swap finds it gone.
    uint32_t Clear()
    {
        if (!(m_attributes & FILE_ATTRIBUTE_READONLY)) {
            return 0;
        }
        const uint32_t attributes = Settable(m_attributes & ~uint32_t(FILE_ATTRIBUTE_READONLY));
        uint32_t code = m_budget.Retry([&] { return FileSystem::SetAttributes(m_path, attributes); });
        if (code == ERROR_FILE_NOT_FOUND) {
            code = 0;
        }
        m_cleared = code == 0;
        return code;
    }

    // The new content stands at `path` (the game's name, or a kept copy): it gets the mark beside
    // the attributes it has. Failing that, the new content is there all the same.
    void PutOn(const std::wstring& path)
    {
        if (!m_cleared) {
            return;
        }
        m_cleared = false;
        uint32_t attributes = 0;
        if (FileSystem::QueryAttributes(path, attributes) != 0) {
            attributes = 0;
        }
        const uint32_t marked = (attributes & kSettableAttributes) | FILE_ATTRIBUTE_READONLY;
        m_budget.Retry([&] { return FileSystem::SetAttributes(path, marked); });
    }

private:
    std::wstring m_path;
    uint32_t m_attributes;
    RetryBudget& m_budget;
    bool m_cleared = false;
};

// From the temporary copy to the swap. Sets the outcome; the caller's guard owns the copy.
void SwapInCopy(const std::wstring& source, const std::wstring& target, bool targetExists, uint32_t targetAttributes,
                TempFileGuard& guard, RetryBudget& budget, ReplaceOutcome& outcome)
{
    if (!CreateTempCopy(source, FileSystem::ParentPath(target), guard.Path(), outcome.m_message, budget,
                        &outcome.m_code)) {
        outcome.m_step = ReplaceStep::Target;
        return;
    }
    const std::wstring temp = guard.Path();

    // Inside the guard's scope, so that the old file has its mark back before the copy goes.
    ReadOnlyMark mark(target, targetExists ? targetAttributes : 0, budget);
    if (uint32_t code = mark.Clear()) {
        FailStep(outcome, ReplaceStep::Target, L"替换失败", code);
        return;
    }
    const auto moveIn = [&] { return budget.Retry([&] { return FileSystem::MoveWriteThrough(temp, target); }); };
    uint32_t swapCode =
        targetExists ? budget.Retry([&] { return FileSystem::ReplaceWith(target, temp); }) : moveIn();
    if (targetExists && swapCode == ERROR_FILE_NOT_FOUND) {
        // The game's file left between the check and the swap (a launcher rewriting it): the copy
        // goes in as when there was none, never over a file that came back meanwhile.
        swapCode = moveIn();
    } else if (targetExists && LeavesTargetNameEmpty(swapCode)) {
        uint32_t attributes = 0;
        if (FileSystem::QueryAttributes(target, attributes) != 0) {
            // The game has no file under its name and the new content exists only in the
            // temporary file: put it in place, or keep it rather than delete it. A name found
            // taken means the game's file is there after all, and the copy can go.
            const uint32_t moveCode = moveIn();
            if (moveCode == 0) {
                swapCode = 0;
            } else if (moveCode != ERROR_ALREADY_EXISTS && moveCode != ERROR_FILE_EXISTS) {
                guard.Release();
                mark.PutOn(temp);
                outcome.m_message = KeptCopyMessage(swapCode, moveCode, temp);
                outcome.m_code = swapCode;
                outcome.m_step = ReplaceStep::KeptCopy;
                return;
            }
        }
    }
    if (swapCode != 0) {
        FailStep(outcome, ReplaceStep::Target, L"替换失败", swapCode);
        return;
    }

    guard.Release();
    mark.PutOn(target);
    outcome.m_succeeded = true;
    outcome.m_message = L"替换成功，称号开关配置已恢复。";
}

} // namespace

ReplaceOutcome ReplaceConfigFile(const std::wstring& programDirectory, const std::wstring& gameRootText)
{
    ReplaceOutcome outcome;
    if (!LocateOptionDirectory(gameRootText, outcome.m_message, &outcome.m_code)) {
        outcome.m_step = ReplaceStep::GameFolder;
        return outcome;
    }

    std::wstring root;
    if (uint32_t code = FileSystem::MakeAbsolute(gameRootText, root)) {
        FailStep(outcome, ReplaceStep::GameFolder, L"无法解析游戏目录", code);
        return outcome;
    }
    root = FileSystem::NormalizePath(root);
    // An elevated process works below the root's final path, in folders held open from here on.
    RetryBudget budget;
    FileSystem::PinnedFolders pinned;
    const bool elevated = FileSystem::ProcessElevated();
    if (elevated) {
        std::wstring finalRoot;
        if (uint32_t code = budget.Retry([&] { return PinOptionFolder(root, finalRoot, pinned); })) {
            FailStep(outcome, ReplaceStep::GameFolder, L"无法访问游戏 Option 目录", code);
            return outcome;
        }
        root = finalRoot;
    }
    const std::wstring target = FileSystem::AppendPath(FileSystem::AppendPath(root, kOptionFolder), kConfigFileName);
    outcome.m_targetPath = target;

    if (programDirectory.empty()) {
        outcome.m_message = L"无法确定程序所在目录。";
        outcome.m_step = ReplaceStep::ProgramFolder;
        return outcome;
    }
    std::wstring programFolder;
    if (uint32_t code = FileSystem::MakeAbsolute(programDirectory, programFolder)) {
        FailStep(outcome, ReplaceStep::ProgramFolder, L"无法解析程序目录", code);
        return outcome;
    }
    const std::wstring source = FileSystem::AppendPath(FileSystem::NormalizePath(programFolder), kConfigFileName);

    uint32_t sourceAttributes = 0;
    uint32_t sourceCode = FileSystem::QueryAttributes(source, sourceAttributes);
    if (sourceCode == 0 && (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        sourceCode = ERROR_DIRECTORY;
    }
    // An administrator may read what its caller may not: the TXT must be the file itself.
    if (sourceCode == 0 && elevated) {
        sourceCode = FileSystem::CheckPlainFile(source);
        if (sourceCode == FileSystem::kLinkRefused) {
            outcome.m_message = kLinkedSourceText;
            outcome.m_code = sourceCode;
            outcome.m_step = ReplaceStep::Source;
            return outcome;
        }
    }
    if (sourceCode != 0) {
        outcome.m_message = std::wstring(L"找不到或无法读取程序同目录下的 ") + kConfigFileName + L"。\n" + source +
                            L"\n" + DescribeSystemError(sourceCode);
        outcome.m_code = sourceCode;
        outcome.m_step = ReplaceStep::Source;
        return outcome;
    }

    // The identity catches what the text cannot (letter case, links); the text catches a
    // file whose identity cannot be read. Both are always asked.
    bool sameIdentity = false;
    const uint32_t identityCode = FileSystem::QuerySameFile(source, target, sameIdentity);
    const bool sameText = FileSystem::ComparePaths(source, target) == 0;
    if (sameText || (identityCode == 0 && sameIdentity)) {
        outcome.m_message = L"程序文件和目标文件是同一个文件，请将程序和 TXT 放在游戏目录之外。";
        outcome.m_step = ReplaceStep::Source;
        return outcome;
    }

    uint32_t targetAttributes = 0;
    uint32_t targetCode = FileSystem::QueryAttributes(target, targetAttributes);
    const bool targetExists = targetCode == 0;
    // ReplaceFileW would move a folder aside under Wine; Windows refuses. Stop either way.
    if (targetExists && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        outcome.m_message = L"目标 TXT 路径被同名目录占用，未替换文件。";
        outcome.m_step = ReplaceStep::Target;
        return outcome;
    }
    if (targetExists && elevated) {
        targetCode = FileSystem::CheckPlainFile(target);
    }
    if (targetCode != 0 && targetCode != ERROR_FILE_NOT_FOUND && targetCode != ERROR_PATH_NOT_FOUND) {
        FailStep(outcome, ReplaceStep::Target, L"无法检查目标文件", targetCode);
        return outcome;
    }

    RemoveLeftovers(FileSystem::ParentPath(target));
    TempFileGuard guard(budget);
    SwapInCopy(source, target, targetExists, targetAttributes, guard, budget, outcome);
    outcome.m_strayTempPath = guard.Finish();
    return outcome;
}
