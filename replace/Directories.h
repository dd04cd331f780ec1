#pragma once

#include <string>

// The folder of the running program file, without a trailing separator (a drive root keeps
// its '\'); empty when the name cannot be obtained.
std::wstring GetProgramDirectory();

// Turns the game root text into a normalised absolute path and checks that it is a folder.
// On false `message` holds the reason; `root` is only meaningful on true.
bool ResolveGameRoot(const std::wstring& gameRootText, std::wstring& root, std::wstring& message);

// True when the text names a game root holding the folder rez\UI\Scripts\Option. The message
// is emptied first and holds the reason on false.
bool LocateOptionDirectory(const std::wstring& gameRootText, std::wstring& message);

// The option folder relative to the game root.
extern const wchar_t kOptionFolder[];
