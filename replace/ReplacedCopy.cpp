#include "ReplacedCopy.h"

#include <windows.h>

#include "FileSystem.h"

const wchar_t kAlreadyReplacedStatus[] = L"游戏中的配置文件已是替换后的版本，可直接登录游戏调整称号设置。";

namespace {

// FAT keeps last-write times in steps of 2 seconds.
const uint64_t kTimeSlack = 2ull * 10000000ull;

} // namespace

uint32_t ReadFileStamp(const std::wstring& path, FileStamp& stamp)
{
    FileSystem::PathStatus status;
    if (uint32_t code = FileSystem::QueryStatus(path, status)) {
        return code;
    }
    if (status.kind == FileSystem::PathKind::Directory) {
        return ERROR_DIRECTORY;
    }
    stamp = {status.size, status.lastWriteTime};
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
