#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Handle.h"

// A thin layer over the Win32 file calls that the replacement needs. Every function that
// can fail returns the Win32 error code of the failed call (as GetLastError gave it), or 0
// on success, so that the texts carry the codes Windows itself reports (2, 3, 5, 32, 33,
// 267, 1314...) rather than the errno-style values of the C++ library.
namespace FileSystem {

// GetFullPathNameW, without a length limit. The result is not normalised further.
uint32_t MakeAbsolute(const std::wstring& text, std::wstring& absolute);

// Lexical normalisation: '/' becomes '\', runs of separators collapse, "." elements go,
// "x\.." pairs go, a trailing separator stays. UNC and device roots keep both backslashes.
std::wstring NormalizePath(const std::wstring& path);

// One '\' between the parts unless the left part already ends with a separator.
std::wstring AppendPath(const std::wstring& left, const std::wstring& right);

// The folder part without trailing separators; a root keeps its own separator.
std::wstring ParentPath(const std::wstring& path);

// 0 when both paths have the same root and elements; case-sensitive, any run of '\' and
// '/' counts as one separator.
int ComparePaths(const std::wstring& left, const std::wstring& right);

// GetFileAttributesW of the entry itself (a link is not followed).
uint32_t QueryAttributes(const std::wstring& path, uint32_t& attributes);

enum class PathKind { Directory, File };

struct PathStatus {
    PathKind kind = PathKind::File;
    uint64_t size = 0;
    uint64_t lastWriteTime = 0; // FILETIME ticks, UTC
};

// The status of what the path leads to: symbolic links and junctions are followed.
uint32_t QueryStatus(const std::wstring& path, PathStatus& status);

// Whether both paths lead to one file (same volume serial number and file index). Opens
// both for reading attributes only; any failure is returned and leaves `same` false.
uint32_t QuerySameFile(const std::wstring& left, const std::wstring& right, bool& same);

// GetTempFileNameW with unique number 0 in `folder`; on success the new empty file exists
// and `tempPath` holds its full name. For a folder longer than the MAX_PATH-14 characters
// that call takes, the file is made the same way by hand: "<prefix><hex>.tmp", new only.
uint32_t CreateTempFile(const std::wstring& folder, const std::wstring& prefix, std::wstring& tempPath);

// CopyFileW over an existing destination (bFailIfExists FALSE). Elevated: both are opened as
// themselves and checked plain (CheckPlainFile), the source shared for reading only, and the
// bytes go through those handles, so neither name can become a link meanwhile.
uint32_t CopyOver(const std::wstring& source, const std::wstring& destination);

// SetFileAttributesW. Elevated: through a handle on the entry itself, after CheckPlainFile's test.
uint32_t SetAttributes(const std::wstring& path, uint32_t attributes);

// Opens the file for writing and flushes it to disk (FlushFileBuffers). Elevated: a link is
// refused.
uint32_t FlushToDisk(const std::wstring& path);

// ReplaceFileW without backup, flags 0. Elevated: both files pass CheckPlainFile first.
uint32_t ReplaceWith(const std::wstring& replaced, const std::wstring& replacement);

// MoveFileExW with MOVEFILE_WRITE_THROUGH only: fails if `to` exists.
uint32_t MoveWriteThrough(const std::wstring& from, const std::wstring& to);

// DeleteFileW.
uint32_t RemoveFile(const std::wstring& path);

// The names of the files (not folders) in `folder`.
uint32_t ListNames(const std::wstring& folder, std::vector<std::wstring>& names);

// The form in which a path reaches Win32: unchanged while short, else made absolute and
// given the "\\?\" (UNC: "\\?\UNC\") lead, which lifts the MAX_PATH limit.
std::wstring LongPathForm(const std::wstring& path);

// Whether this process runs with an administrator's full token (TokenElevation); a token that
// cannot be read counts as elevated. Such a process writes where its caller may not, so it goes
// through no link below the game root: the calls marked "elevated" below check for one.
bool ProcessElevated();

// The code of a step refused because its path is a link (reparse point) or a file with more
// than one hard link: ERROR_STOPPED_ON_SYMLINK.
constexpr uint32_t kLinkRefused = 681;

// Where the folder leads, links followed (GetFinalPathNameByHandleW), in the plain "C:\..." or
// "\\server\share\..." form.
uint32_t ResolveFinalPath(const std::wstring& folder, std::wstring& finalPath);

// Opens the file itself, a link not followed, and checks that it is a plain file with one link:
// kLinkRefused otherwise, or the code of the failed open.
uint32_t CheckPlainFile(const std::wstring& path);

// kLinkRefused when a folder of `relative` below `root` is a link by its own attributes (the
// entry itself, a link not followed), else the code of a failed reading or 0. No test hook.
uint32_t FindLinkBelow(const std::wstring& root, const std::wstring& relative);

// Holds a chain of folders open, each as itself, without sharing delete: while held, none of them
// can be renamed, removed or put back as a link. Pin refuses (kLinkRefused) a folder that is a
// link, or a chain whose last folder's final path is not `root` with `relative` appended.
class PinnedFolders {
public:
    PinnedFolders() = default;
    ~PinnedFolders();
    PinnedFolders(const PinnedFolders&) = delete;
    PinnedFolders& operator=(const PinnedFolders&) = delete;

    // `root` is a final path (ResolveFinalPath); `relative` is empty or names folders below it.
    uint32_t Pin(const std::wstring& root, const std::wstring& relative);

private:
    std::vector<Handle> m_handles;
};

// Sleep, unless a test has set a pause hook.
void Pause(uint32_t milliseconds);

// GetModuleFileNameW of the running program: the count it returns (0 on failure).
uint32_t ReadProgramFileName(wchar_t* buffer, uint32_t size);

// Test seam. When a hook is set, each operation below calls it first with the paths it
// was given; a non-zero result makes the operation fail with that code without the real
// call, zero lets the real call run. No hook is set unless a test sets one.
enum class Operation {
    GetFullPathNameW,
    GetFileAttributesW, // QueryAttributes
    QueryStatus,
    QuerySameFile,
    GetTempFileNameW,
    CopyFileW,
    SetFileAttributesW,
    FlushFileBuffers,
    ReplaceFileW,
    MoveFileExW,
    DeleteFileW,
    FindFirstFileW, // ListNames
    GetModuleFileNameW,
    QueryFileId128, // the 128-bit identifier of QuerySameFile, which Windows 7 refuses
};

using Hook = std::function<uint32_t(Operation operation, const std::wstring& path, const std::wstring& otherPath)>;

// Sets the hook (an empty one removes it) and returns the previous one.
Hook SetHook(Hook hook);

// Test seam for ProcessElevated: when set, it answers in place of the token.
using ElevationHook = std::function<bool()>;
ElevationHook SetElevationHook(ElevationHook hook);

// Test seam for Pause: when set, it is called in place of the real wait.
using PauseHook = std::function<void(uint32_t milliseconds)>;
PauseHook SetPauseHook(PauseHook hook);

} // namespace FileSystem
