#pragma once

#include "TestSupport.h"

#include <string>

// The scene the program meets on a player's machine, made of real folders: a program folder with
// the prepared copy, a game root with its option folder and file, the folder saved in the profile.

// The file the program replaces: beside the program and in the game's option folder.
extern const wchar_t kTxtName[];
// The option folder below a game root.
extern const wchar_t kOptionPath[];
extern const char kOldContent[]; // the game's copy
extern const char kNewContent[]; // the prepared copy

// Makes root\rez\UI\Scripts\Option with every folder on the way; returns the option folder.
std::wstring MakeGameRoot(const std::wstring& root);

// A game root holding the game's copy and a program folder holding the prepared one, inside a
// scratch folder that is removed afterwards; both names are relative to that folder.
struct GameScene {
    explicit GameScene(const std::wstring& rootName = L"穿越火线", const std::wstring& programName = L"Varnelle",
                       const std::string& oldContent = kOldContent, const std::string& newContent = kNewContent);

    ScratchFolder scratch;
    std::wstring root;    // the game root
    std::wstring option;  // rez\UI\Scripts\Option below it
    std::wstring target;  // the game's configuration file
    std::wstring program; // the program's folder
    std::wstring source;  // the prepared copy beside the program
};

// The program's profile key below HKEY_CURRENT_USER, and the company key above it.
extern const wchar_t kCompanyKey[];
extern const wchar_t kProfileKey[];
// Saves the folder as the program does once it is used.
void SaveFolderInProfile(const std::wstring& folder);
// Removes the company key with everything the program saved.
void ClearProfile();
