#include "ReplacedCopy.h"

#include <windows.h>

#include "FileSystem.h"
#include "Handle.h"

const wchar_t kAlreadyReplacedStatus[] = L"游戏中的配置文件已是替换后的版本，可直接登录游戏调整称号设置。";

namespace {

// FAT keeps last-write times in steps of 2 seconds.
const uint64_t kTimeSlack = 2ull * 10000000ull;

uint64_t Combine(DWORD high, DWORD low)
{
    return (uint64_t(high) << 32) | low;
}

} // namespace

uint32_t ReadFileStamp(const std::wstring& path, FileStamp& stamp)
{
    const std::wstring asked = FileSystem::LongPathForm(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(asked.c_str(), GetFileExInfoStandard, &data)) {
        return GetLastError();
    }
    DWORD attributes = data.dwFileAttributes;
    FileStamp read{Combine(data.nFileSizeHigh, data.nFileSizeLow),
                   Combine(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
    // Those are a link's own: ask what it leads to, through a handle that may read attributes only.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const Handle handle(CreateFileW(asked.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle) {
            return GetLastError();
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle.Get(), &info)) {
            return GetLastError();
        }
        attributes = info.dwFileAttributes;
        read = {Combine(info.nFileSizeHigh, info.nFileSizeLow),
                Combine(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERROR_DIRECTORY;
    }
    stamp = read;
    return 0;
}

bool SameStamp(const FileStamp& left, const FileStamp& right)
{
    const uint64_t apart = left.lastWriteTime > right.lastWriteTime ? left.lastWriteTime - right.lastWriteTime
                                                                     : right.lastWriteTime - left.lastWriteTime;
    return left.size == right.size && apart <= kTimeSlack;
}

bool IsAlreadyReplaced(const std::wstring& sourceFile, const std::wstring& gameFile)
{
    FileStamp source;
    FileStamp game;
    return ReadFileStamp(sourceFile, source) == 0 && ReadFileStamp(gameFile, game) == 0 && SameStamp(source, game);
}
