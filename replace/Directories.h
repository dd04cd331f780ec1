#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <string>

// The running program file's full name; empty when it cannot be obtained.
std::wstring GetProgramFile();

// The folder of the running program file, without a trailing separator (a drive root keeps
// its '\'); empty when the name cannot be obtained.
std::wstring GetProgramDirectory();

// Turns the game root text into a normalised absolute path and checks that it is a folder.
// On false `message` holds the reason; `root` is only meaningful on true.
// `code`, when given, gets the code the failure's text names (0 for none).
bool ResolveGameRoot(const std::wstring& gameRootText, std::wstring& root, std::wstring& message,
                     uint32_t* code = nullptr);

// True when the text names a game root holding the folder rez\UI\Scripts\Option. The message
// is emptied first and holds the reason on false.
// `code` as for ResolveGameRoot.
bool LocateOptionDirectory(const std::wstring& gameRootText, std::wstring& message, uint32_t* code = nullptr);

// The option folder relative to the game root.
extern const wchar_t kOptionFolder[];

// The refusal of an elevated process that meets a link at rez, UI, Scripts, Option or the game's
// file (or a game file with a second hard link).
extern const wchar_t kLinkInGameFolderText[];

// For an elevated process: resolves the game root to its final path once, links at or above it
// followed, and holds rez\UI\Scripts\Option open below it as real folders (PinnedFolders).
// FileSystem::kLinkRefused when one of them is a link.
uint32_t PinOptionFolder(const std::wstring& root, std::wstring& finalRoot, FileSystem::PinnedFolders& pinned);
