#pragma once

#include <string>

// A program started from inside an archive runs from a folder that the unpacker made in the
// user's temporary folder, without the files beside it in the archive: the prepared TXT is then
// missing although the player sees it beside the exe.

// The status when the TXT is missing and the program runs from such a folder.
extern const wchar_t kRunsFromArchiveStatus[];
// The source line's short form of the same.
extern const wchar_t kRunsFromArchiveSourceLine[];

// Whether `folder` is the name of a folder that an unpacker makes in the temporary folder to run a
// file from an archive: Explorer's "Temp<n>_<archive>.zip", WinRAR's "Rar$EX…" and "Rar$DI…",
// 7-Zip's "7z<letter><hex>" ("7zO…", "7zE…", "7zS…"), Bandizip's "BNZ.<hex>", 360压缩's
// "360zip$Temp" and 好压's "HZ$D.…". Letter case is ignored.
bool IsUnpackerFolderName(const std::wstring& folder);

// True when `programDirectory` is, or lies inside, a folder directly below `tempDirectory` whose
// name IsUnpackerFolderName accepts.
// Both may be given in the "\\?\" form, with trailing separators or with 8.3 short names: each
// is read in its long form where it exists (one GetLongPathNameW each, the only file-system
// questions). Letter case is ignored.
bool RunsFromUnpackerFolder(const std::wstring& programDirectory, const std::wstring& tempDirectory);

// The user's temporary folder as GetTempPathW gives it; empty when it cannot be read.
std::wstring UserTempDirectory();
