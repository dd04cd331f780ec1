#include "FileSystem.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <utility>

#include "Elevation.h"

namespace FileSystem {

namespace {

Hook& CurrentHook()
{
    static Hook hook;
    return hook;
}

PauseHook& CurrentPauseHook()
{
    static PauseHook hook;
    return hook;
}

ElevationHook& CurrentElevationHook()
{
    static ElevationHook hook;
    return hook;
}

// Runs the test hook, if any, before a real call.
uint32_t Intercept(Operation operation, const std::wstring& path, const std::wstring& otherPath = std::wstring())
{
    const Hook& hook = CurrentHook();
    if (!hook) {
        return 0;
    }
    const uint32_t code = hook(operation, path, otherPath);
    if (code != 0) {
        SetLastError(code);
    }
    return code;
}

// A failed call must never read as success, even if it left no code behind.
uint32_t LastErrorOr(uint32_t fallback)
{
    const DWORD code = GetLastError();
    return code != 0 ? code : fallback;
}

uint32_t LastError()
{
    return LastErrorOr(ERROR_GEN_FAILURE);
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Opens an existing file or folder, letting others read, write and delete it meanwhile.
HANDLE OpenExisting(const std::wstring& path, DWORD access, DWORD flags)
{
    return CreateFileW(LongPathForm(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

// Opens the entry itself: a link is opened as the link, not followed. Folders need the backup
// flag to be opened at all; files never get it, so no privilege of the token can widen an open.
HANDLE OpenItself(const std::wstring& path, DWORD access, DWORD share, bool folder = false)
{
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    return CreateFileW(LongPathForm(path).c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The 64-bit file index, which comes without the volume query that Wine answers through its mount
// manager in another process (about 0.5 ms against 3 us). The function is documented for user
// mode and sits in ntdll.
bool ReadFileIndex(HANDLE handle, uint64_t& index)
{
    using QueryInformationFile = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, FILE_INFORMATION_CLASS);
    static const auto queryInformationFile = reinterpret_cast<QueryInformationFile>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    const auto fileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
    LARGE_INTEGER value{};
    IO_STATUS_BLOCK io{};
    if (!queryInformationFile || queryInformationFile(handle, &io, &value, sizeof(value), fileInternalInformation) < 0) {
        return false;
    }
    index = static_cast<uint64_t>(value.QuadPart);
    return true;
}

// A link, or a file that another name also reaches, is refused. A folder has one link anyway.
uint32_t CheckPlainHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    if (!GetFileInformationByHandle(handle, &info)) {
        return LastError();
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return kLinkRefused;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1) {
        return kLinkRefused;
    }
    return 0;
}

uint32_t FinalPathOf(HANDLE handle, const std::wstring& opened, std::wstring& path);

// Letter case aside, as the file system compares names.
bool SamePathText(const std::wstring& left, const std::wstring& right)
{
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// CheckPlainHandle for a file opened as `path`, whose handle must also lead to that name in the
// final path of its folder: Wine opens a Unix link's target even when asked for the link itself,
// and marks a link to a file with no attribute at all.
uint32_t CheckPlainFileHandle(HANDLE handle, const std::wstring& path)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (uint32_t code = CheckPlainHandle(handle, info)) {
        return code;
    }
    std::wstring filePath;
    std::wstring folderPath;
    if (uint32_t code = FinalPathOf(handle, path, filePath)) {
        return code;
    }
    if (uint32_t code = ResolveFinalPath(ParentPath(path), folderPath)) {
        return code;
    }
    std::wstring name = path.substr(ParentPath(path).size());
    name.erase(0, name.find_first_not_of(L"\\/"));
    return SamePathText(filePath, AppendPath(folderPath, name)) ? 0 : kLinkRefused;
}

uint32_t CheckPlainFolderHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    return CheckPlainHandle(handle, info);
}

// Wine's GetFinalPathNameByHandleW asks for the name in a buffer of MAX_PATH characters and
// fails with ERROR_MORE_DATA past it (Windows gives every length). Then the path is its own final
// path if none of its folders is a link; a link there cannot be resolved, and is refused.
uint32_t FinalPathByWalking(const std::wstring& path, std::wstring& finalPath)
{
    std::wstring walked = NormalizePath(path);
    while (!walked.empty() && IsSeparator(walked.back()) && ParentPath(walked) != walked) {
        walked.pop_back();
    }
    for (std::wstring step = walked; ParentPath(step) != step; step = ParentPath(step)) {
        const HANDLE handle = OpenItself(step, FILE_READ_ATTRIBUTES, kShareAll, true);
        if (handle == INVALID_HANDLE_VALUE) {
            return LastError();
        }
        const Handle closer(handle);
        // Wine's handle is the target's even then; its attributes by name show a Unix link.
        const DWORD attributes = GetFileAttributesW(LongPathForm(step).c_str());
        const uint32_t code = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                                  ? kLinkRefused
                                  : CheckPlainFolderHandle(handle);
        if (code != 0) {
            return code == kLinkRefused ? uint32_t(ERROR_MORE_DATA) : code;
        }
    }
    finalPath = walked;
    return 0;
}

// GetFinalPathNameByHandleW of the handle opened with `opened`, in the plain form, without the
// "\\?\" lead it always gives.
uint32_t FinalPathOf(HANDLE handle, const std::wstring& opened, std::wstring& path)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD count = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (count == 0) {
            const uint32_t code = LastError();
            return code == ERROR_MORE_DATA ? FinalPathByWalking(opened, path) : code;
        }
        if (count < buffer.size()) {
            buffer.resize(count);
            break;
        }
        buffer.assign(count, L'\0');
    }
    // Wine finds the drive letter of a Unix folder by a cached device and inode, which a folder made
    // after a drive's folder was removed can reuse: a name that leads elsewhere is not taken.
    const Handle again(OpenExisting(buffer, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
    uint64_t indexes[2] = {};
    const bool same = again && ReadFileIndex(handle, indexes[0]) && ReadFileIndex(again.Get(), indexes[1]) &&
                      indexes[0] == indexes[1];
    if (!same) {
        return FinalPathByWalking(opened, path);
    }
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        path = L"\\\\" + buffer.substr(8);
    } else if (buffer.rfind(L"\\\\?\\", 0) == 0) {
        path = buffer.substr(4);
    } else {
        path = buffer;
    }
    return 0;
}

// Opens what the path leads to (links followed) for reading attributes only.
uint32_t ReadFileInformation(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE handle = OpenExisting(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle closer(handle);
    if (!GetFileInformationByHandle(handle, &info)) {
        return LastError();
    }
    return 0;
}

// GetFullPathNameW without a length limit.
uint32_t FullPathName(const std::wstring& text, std::wstring& absolute)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // GetFullPathNameW("") fails without setting a code.
        SetLastError(0);
        const DWORD count = GetFullPathNameW(text.c_str(), static_cast<DWORD>(buffer.size()), &buffer[0], nullptr);
        if (count == 0) {
            return LastErrorOr(ERROR_INVALID_NAME);
        }
        if (count < buffer.size()) {
            buffer.resize(count);
            absolute = buffer;
            return 0;
        }
        // Too small: count is the size needed, terminator included.
        buffer.assign(count, L'\0');
    }
}

} // namespace

Hook SetHook(Hook hook)
{
    return std::exchange(CurrentHook(), std::move(hook));
}

PauseHook SetPauseHook(PauseHook hook)
{
    return std::exchange(CurrentPauseHook(), std::move(hook));
}

void Pause(uint32_t milliseconds)
{
    if (const PauseHook& hook = CurrentPauseHook()) {
        hook(milliseconds);
    } else {
        Sleep(milliseconds);
    }
}

std::wstring LongPathForm(const std::wstring& path)
{
    // Below this every call takes the plain form, folders included (room for an 8.3 name).
    if (path.size() < MAX_PATH - 12 || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) {
        return path;
    }
    // The prefix turns off the system's own clean-up of the text: resolve it first.
    std::wstring full;
    if (FullPathName(path, full) != 0) {
        return path;
    }
    if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

uint32_t MakeAbsolute(const std::wstring& text, std::wstring& absolute)
{
    if (uint32_t code = Intercept(Operation::GetFullPathNameW, text)) {
        return code;
    }
    return FullPathName(text, absolute);
}

namespace {

// Length of the root: a "\\?\" or "\\.\" lead, then "X:" or "\\server", then one separator.
size_t RootLength(const std::wstring& path, size_t& nameLength)
{
    size_t i = 0;
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
        IsSeparator(path[3])) {
        i = 4;
    }
    if (path.size() >= i + 2 && path[i + 1] == L':' && !IsSeparator(path[i])) {
        i += 2;
    } else if (i == 0 && path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
        i = 2;
        while (i < path.size() && !IsSeparator(path[i])) {
            ++i;
        }
    }
    nameLength = i;
    if (i < path.size() && IsSeparator(path[i])) {
        ++i;
    }
    return i;
}

// The root with backslashes only; `end` also skips a run of separators after it.
std::wstring RootOf(const std::wstring& path, size_t& end)
{
    size_t nameLength = 0;
    end = RootLength(path, nameLength);
    std::wstring root = path.substr(0, end);
    for (wchar_t& c : root) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    if (end > nameLength) {
        while (end < path.size() && IsSeparator(path[end])) {
            ++end;
        }
    }
    return root;
}

} // namespace

std::wstring NormalizePath(const std::wstring& path)
{
    size_t start = 0;
    const std::wstring root = RootOf(path, start);
    const bool rooted = !root.empty() && root.back() == L'\\';
    std::vector<std::wstring> elements;
    bool endsWithSeparator = false;
    for (size_t i = start; i < path.size();) {
        size_t next = i;
        while (next < path.size() && !IsSeparator(path[next])) {
            ++next;
        }
        const std::wstring element = path.substr(i, next - i);
        while (next < path.size() && IsSeparator(path[next])) {
            ++next;
        }
        endsWithSeparator = next > i + element.size() || element == L"." || element == L"..";
        if (element == L"..") {
            if (!elements.empty() && elements.back() != L"..") {
                elements.pop_back();
            } else if (!rooted) {
                elements.push_back(element);
                endsWithSeparator = false;
            }
        } else if (element != L".") {
            elements.push_back(element);
        }
        i = next;
    }
    std::wstring normal = root;
    for (size_t i = 0; i < elements.size(); ++i) {
        normal += (i == 0 ? L"" : L"\\") + elements[i];
    }
    if (endsWithSeparator && !elements.empty()) {
        normal += L'\\';
    }
    return normal.empty() ? L"." : normal;
}

std::wstring AppendPath(const std::wstring& left, const std::wstring& right)
{
    if (left.empty() || IsSeparator(left.back()) || (left.size() == 2 && left[1] == L':')) {
        return left + right;
    }
    return left + L"\\" + right;
}

std::wstring ParentPath(const std::wstring& path)
{
    size_t nameLength = 0;
    const size_t rootLength = RootLength(path, nameLength);
    size_t end = path.size();
    // A trailing separator ends an empty last element: only the separators go.
    while (end > rootLength && !IsSeparator(path[end - 1])) {
        --end;
    }
    while (end > rootLength && IsSeparator(path[end - 1])) {
        --end;
    }
    return path.substr(0, end);
}

int ComparePaths(const std::wstring& left, const std::wstring& right)
{
    // Any run of separators reads as one; a leading run keeps the two of "\\server".
    const auto canonical = [](const std::wstring& path) {
        std::wstring text;
        for (size_t i = 0; i < path.size(); ++i) {
            if (!IsSeparator(path[i])) {
                text += path[i];
            } else if (text.empty() || text.back() != L'\\' || (i == 1 && text.size() == 1)) {
                text += L'\\';
            }
        }
        return text;
    };
    return canonical(left).compare(canonical(right));
}

uint32_t QueryAttributes(const std::wstring& path, uint32_t& attributes)
{
    if (uint32_t code = Intercept(Operation::GetFileAttributesW, path)) {
        return code;
    }
    const DWORD value = GetFileAttributesW(LongPathForm(path).c_str());
    if (value == INVALID_FILE_ATTRIBUTES) {
        return LastError();
    }
    attributes = value;
    return 0;
}

uint32_t QueryStatus(const std::wstring& path, PathStatus& status)
{
    if (uint32_t code = Intercept(Operation::QueryStatus, path)) {
        return code;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data)) {
        return LastError();
    }
    DWORD attributes = data.dwFileAttributes;
    uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FILETIME written = data.ftLastWriteTime;
    // The attributes above are the link's own: ask what it leads to.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        BY_HANDLE_FILE_INFORMATION info;
        if (uint32_t code = ReadFileInformation(path, info)) {
            return code;
        }
        attributes = info.dwFileAttributes;
        size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        written = info.ftLastWriteTime;
    }
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = directory ? PathKind::Directory : PathKind::File;
    status.size = directory ? 0 : size;
    status.lastWriteTime = (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return 0;
}

uint32_t QuerySameFile(const std::wstring& left, const std::wstring& right, bool& same)
{
    same = false;
    if (uint32_t code = Intercept(Operation::QuerySameFile, left, right)) {
        return code;
    }
    // Both stay open until the answer, so neither name can move to another file meanwhile.
    const HANDLE first = OpenExisting(left, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (first == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle firstCloser(first);
    const HANDLE second = OpenExisting(right, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (second == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle secondCloser(second);
    const HANDLE handles[2] = {first, second};

    // Files with different 64-bit indexes are different files.
    uint64_t indexes[2] = {};
    if (ReadFileIndex(handles[0], indexes[0]) && ReadFileIndex(handles[1], indexes[1]) && indexes[0] != indexes[1]) {
        return 0;
    }

    // The volume with the 128-bit identifier tells one file (ReFS identifiers need all 128 bits);
    // file systems without it give the 64-bit index.
    // The class is Windows 8's; Windows 7 refuses it and the 64-bit index below answers.
    struct FileIdInfo {
        ULONGLONG VolumeSerialNumber;
        FILE_ID_128 FileId;
    } ids[2];
    const auto fileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
    if (Intercept(Operation::QueryFileId128, left, right) == 0 &&
        GetFileInformationByHandleEx(handles[0], fileIdInfo, &ids[0], sizeof(ids[0])) &&
        GetFileInformationByHandleEx(handles[1], fileIdInfo, &ids[1], sizeof(ids[1]))) {
        same = ids[0].VolumeSerialNumber == ids[1].VolumeSerialNumber &&
               memcmp(&ids[0].FileId, &ids[1].FileId, sizeof(ids[0].FileId)) == 0;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info[2];
    for (int i = 0; i < 2; ++i) {
        if (!GetFileInformationByHandle(handles[i], &info[i])) {
            return LastError();
        }
    }
    same = info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
    return 0;
}

namespace {

// What GetTempFileNameW does, for folders it cannot take: "<prefix><hex>.tmp", created only
// if new, the next number on a clash.
uint32_t CreateNumberedFile(const std::wstring& folder, const std::wstring& prefix, std::wstring& tempPath)
{
    const unsigned start = GetTickCount() % 0xFFFF;
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        wchar_t number[8];
        swprintf(number, 8, L"%X", (start + i) % 0xFFFF + 1);
        const std::wstring name = AppendPath(folder, prefix + number + L".tmp");
        const std::wstring win32Name = LongPathForm(name);
        const Handle made(
            CreateFileW(win32Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (made) {
            tempPath = name;
            return 0;
        }
        const uint32_t code = LastError();
        // A name whose file waits for deletion answers 5, as does a folder we may not write:
        // only a name that is there counts as taken.
        const bool present =
            GetFileAttributesW(win32Name.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() == ERROR_ACCESS_DENIED;
        const bool taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
                           code == ERROR_SHARING_VIOLATION || (code == ERROR_ACCESS_DENIED && present);
        if (!taken) {
            SetLastError(code);
            return code;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return ERROR_FILE_EXISTS;
}

} // namespace

uint32_t CreateTempFile(const std::wstring& folder, const std::wstring& prefix, std::wstring& tempPath)
{
    if (uint32_t code = Intercept(Operation::GetTempFileNameW, folder)) {
        return code;
    }
    // Windows refuses longer folders whatever their form; Wine writes past the buffer.
    if (folder.size() > MAX_PATH - 14) {
        return CreateNumberedFile(folder, prefix, tempPath);
    }
    wchar_t buffer[MAX_PATH + 1] = {};
    SetLastError(0);
    if (GetTempFileNameW(folder.c_str(), prefix.c_str(), 0, buffer) == 0) {
        return LastError();
    }
    // Wine 8 reports success when its own creation of the file failed, and leaves that
    // failure's code behind (5 in a folder that refuses writes, as Windows reports it).
    const DWORD creationCode = GetLastError();
    buffer[MAX_PATH] = L'\0';
    // Trust only a file that is really there.
    if (GetFileAttributesW(buffer) == INVALID_FILE_ATTRIBUTES) {
        const bool creationFailed = creationCode != 0 && creationCode != ERROR_ALREADY_EXISTS &&
                                    creationCode != ERROR_FILE_EXISTS;
        return creationFailed ? creationCode : LastErrorOr(ERROR_FILE_NOT_FOUND);
    }
    tempPath = buffer;
    return 0;
}

namespace {

// The copy of an elevated process: CopyFileW follows a link at either name. The source is shared
// for reading only and the destination not at all, so neither can be swapped while the bytes go.
// The last-write time goes along, as CopyFileW takes it, so the copy is known by its metadata.
uint32_t CopyThroughHandles(const std::wstring& source, const std::wstring& destination)
{
    const HANDLE from = OpenItself(source, GENERIC_READ, FILE_SHARE_READ);
    if (from == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle fromCloser(from);
    if (uint32_t code = CheckPlainFileHandle(from, source)) {
        return code;
    }
    const HANDLE to = OpenItself(destination, GENERIC_WRITE, 0);
    if (to == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle toCloser(to);
    if (uint32_t code = CheckPlainFileHandle(to, destination)) {
        return code;
    }
    if (!SetEndOfFile(to)) {
        return LastError();
    }
    std::vector<char> buffer(size_t{64} * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return LastError();
        }
        if (got == 0) {
            // As CopyFileW: the copy keeps the source's last-write time.
            FILETIME written{};
            return GetFileTime(from, nullptr, nullptr, &written) && SetFileTime(to, nullptr, nullptr, &written)
                       ? 0
                       : LastError();
        }
        DWORD put = 0;
        if (!WriteFile(to, buffer.data(), got, &put, nullptr)) {
            return LastError();
        }
        if (put != got) {
            return ERROR_WRITE_FAULT;
        }
    }
}

} // namespace

uint32_t CopyOver(const std::wstring& source, const std::wstring& destination)
{
    if (uint32_t code = Intercept(Operation::CopyFileW, source, destination)) {
        return code;
    }
    if (ProcessElevated()) {
        return CopyThroughHandles(source, destination);
    }
    return CopyFileW(LongPathForm(source).c_str(), LongPathForm(destination).c_str(), FALSE) ? 0 : LastError();
}

uint32_t SetAttributes(const std::wstring& path, uint32_t attributes)
{
    if (uint32_t code = Intercept(Operation::SetFileAttributesW, path)) {
        return code;
    }
    if (!ProcessElevated()) {
        return SetFileAttributesW(LongPathForm(path).c_str(), attributes) ? 0 : LastError();
    }
    // SetFileAttributesW may reach what a link leads to; the handle is the entry's own.
    const HANDLE handle = OpenItself(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle closer(handle);
    if (uint32_t code = CheckPlainFileHandle(handle, path)) {
        return code;
    }
    // Zero times leave the times as they are.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic)) ? 0 : LastError();
}

uint32_t FlushToDisk(const std::wstring& path)
{
    if (uint32_t code = Intercept(Operation::FlushFileBuffers, path)) {
        return code;
    }
    const bool elevated = ProcessElevated();
    const HANDLE handle =
        elevated ? OpenItself(path, GENERIC_WRITE, kShareAll) : OpenExisting(path, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle closer(handle);
    if (elevated) {
        if (uint32_t code = CheckPlainFileHandle(handle, path)) {
            return code;
        }
    }
    return FlushFileBuffers(handle) ? 0 : LastError();
}

uint32_t ReplaceWith(const std::wstring& replaced, const std::wstring& replacement)
{
    if (uint32_t code = Intercept(Operation::ReplaceFileW, replaced, replacement)) {
        return code;
    }
    // ReplaceFileW takes names only: the check comes as close before it as the platform allows.
    if (ProcessElevated()) {
        for (const std::wstring* path : {&replaced, &replacement}) {
            if (uint32_t code = CheckPlainFile(*path)) {
                return code;
            }
        }
    }
    return ReplaceFileW(LongPathForm(replaced).c_str(), LongPathForm(replacement).c_str(), nullptr, 0, nullptr, nullptr)
               ? 0
               : LastError();
}

uint32_t MoveWriteThrough(const std::wstring& from, const std::wstring& to)
{
    if (uint32_t code = Intercept(Operation::MoveFileExW, from, to)) {
        return code;
    }
    return MoveFileExW(LongPathForm(from).c_str(), LongPathForm(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
}

uint32_t RemoveFile(const std::wstring& path)
{
    if (uint32_t code = Intercept(Operation::DeleteFileW, path)) {
        return code;
    }
    return DeleteFileW(LongPathForm(path).c_str()) ? 0 : LastError();
}

uint32_t ListNames(const std::wstring& folder, std::vector<std::wstring>& names)
{
    names.clear();
    if (uint32_t code = Intercept(Operation::FindFirstFileW, folder)) {
        return code;
    }
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(LongPathForm(AppendPath(folder, L"*")).c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            names.push_back(data.cFileName);
        }
    } while (FindNextFileW(find, &data));
    const uint32_t code = GetLastError() == ERROR_NO_MORE_FILES ? 0 : LastError();
    FindClose(find);
    return code;
}

ElevationHook SetElevationHook(ElevationHook hook)
{
    return std::exchange(CurrentElevationHook(), std::move(hook));
}

bool ProcessElevated()
{
    if (const ElevationHook& hook = CurrentElevationHook()) {
        return hook();
    }
    // A token's elevation never changes while the process runs.
    static const bool elevated = IsProcessElevated(GetCurrentProcess());
    return elevated;
}

uint32_t ResolveFinalPath(const std::wstring& folder, std::wstring& finalPath)
{
    const HANDLE handle = OpenExisting(folder, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle closer(handle);
    return FinalPathOf(handle, folder, finalPath);
}

uint32_t CheckPlainFile(const std::wstring& path)
{
    const HANDLE handle = OpenItself(path, FILE_READ_ATTRIBUTES, kShareAll);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    const Handle closer(handle);
    return CheckPlainFileHandle(handle, path);
}

uint32_t FindLinkBelow(const std::wstring& root, const std::wstring& relative)
{
    std::wstring folder = root;
    for (size_t start = 0; start < relative.size();) {
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) {
            ++end;
        }
        if (end > start) {
            folder = AppendPath(folder, relative.substr(start, end - start));
            const DWORD attributes = GetFileAttributesW(LongPathForm(folder).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                return LastError();
            }
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                return kLinkRefused;
            }
        }
        start = end + 1;
    }
    return 0;
}

PinnedFolders::~PinnedFolders() = default;

uint32_t PinnedFolders::Pin(const std::wstring& root, const std::wstring& relative)
{
    // Listing access takes part in sharing, so the missing FILE_SHARE_DELETE keeps renames out.
    const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    std::wstring path = root;
    // The root itself may be a link: it is final already, and its final path is compared below.
    HANDLE handle = CreateFileW(LongPathForm(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    for (size_t start = 0;;) {
        if (handle == INVALID_HANDLE_VALUE) {
            return LastError();
        }
        m_handles.emplace_back(handle);
        BY_HANDLE_FILE_INFORMATION info;
        if (uint32_t code = CheckPlainHandle(handle, info)) {
            return code;
        }
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return ERROR_DIRECTORY;
        }
        while (start < relative.size() && IsSeparator(relative[start])) {
            ++start;
        }
        if (start >= relative.size()) {
            break;
        }
        size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end])) {
            ++end;
        }
        path = AppendPath(path, relative.substr(start, end - start));
        start = end;
        handle = OpenItself(path, access, share, true);
    }
    // A link above the last folder leads its handle elsewhere.
    std::wstring finalPath;
    if (uint32_t code = FinalPathOf(m_handles.back().Get(), path, finalPath)) {
        return code;
    }
    return SamePathText(finalPath, path) ? 0 : kLinkRefused;
}

uint32_t ReadProgramFileName(wchar_t* buffer, uint32_t size)
{
    if (Intercept(Operation::GetModuleFileNameW, std::wstring()) != 0) {
        return 0;
    }
    return GetModuleFileNameW(nullptr, buffer, size);
}

} // namespace FileSystem
