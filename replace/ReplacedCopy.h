#pragma once

#include <cstdint>
#include <string>

// Whether the game's file already is the prepared copy, told from the two files' metadata alone:
// the tool never reads the file's content. The swap gives the replaced file the replacement's
// last-write time, and the copy keeps the TXT's, so after a replacement both files have the same
// size and last-write time; a game update or WeGame's repair rewrites the file and gives it a
// new time.

// The status when the folder is ready and the game's file already is the replaced copy.
extern const wchar_t kAlreadyReplacedStatus[];

// Size and last-write time of a file (FILETIME ticks, UTC).
struct FileStamp {
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;
};

// The stamp of the file that the path leads to (a link is followed), from FileSystem::QueryStatus.
// 0, or the system's code; ERROR_DIRECTORY (267) when the path leads to a folder.
uint32_t ReadFileStamp(const std::wstring& path, FileStamp& stamp);

// Same size, and last-write times within the 2 seconds to which FAT rounds them: a game on a FAT
// or exFAT drive keeps the copy's time only so closely.
bool SameStamp(const FileStamp& left, const FileStamp& right);

// True when both files can be read and have the same stamp; any failure is false.
bool IsAlreadyReplaced(const std::wstring& sourceFile, const std::wstring& gameFile);
