#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Handle.h"

// Where the game may be installed, found without asking the player. Reads the registry and
// asks drive types; never writes anything and never searches a drive. Only folders on fixed
// drives are ever looked at: a network share, a removable, optical or RAM drive, or a drive of
// unknown type can be slow or ask for a disc, so a folder there is dropped before any file
// question.

// GetDriveTypeW, or a stand-in for tests.
using DriveTypeQuery = std::function<uint32_t(const wchar_t* root)>;
uint32_t SystemDriveType(const wchar_t* root);

// Whether `folder` ("X:\...") lies on a drive that `driveType` calls fixed; a UNC path never
// does, and is not asked about.
bool OnFixedDrive(const std::wstring& folder, const DriveTypeQuery& driveType);

// Candidate game roots in the order they are tried: for each uninstall entry of the game
// (HKLM, then HKCU, each in the 64-bit and then the 32-bit view) its InstallLocation, the
// folder of its DisplayIcon program and the folder of its UninstallString program, each only
// if it lies on a fixed drive; then the usual install folders on each fixed drive. Touches no
// folder.
std::vector<std::wstring> ListGameRootCandidates(const DriveTypeQuery& driveType = SystemDriveType);

// The candidates whose rez\UI\Scripts\Option folder exists, in their order. Plain attribute
// queries in the long-path form only, so any thread may call it.
std::vector<std::wstring> KeepLikelyGameRoots(const std::vector<std::wstring>& candidates);

// Both of the above on a worker thread, so that a slow drive never holds up the window. The
// thread asks with critical-error boxes off, and any failure on it counts as nothing found.
class GameRootSearch {
public:
    GameRootSearch() = default;
    // Waits for a worker that is still reading a drive, a few seconds at most: a process that
    // ends under a thread busy in the file system can hang in Wine.
    ~GameRootSearch();
    GameRootSearch(const GameRootSearch&) = delete;
    GameRootSearch& operator=(const GameRootSearch&) = delete;

    using Search = std::function<std::vector<std::wstring>()>;

    // Starts the worker; `finished` runs on it once Roots() holds the answer. `search` stands in
    // for the two calls above in tests.
    void Start(std::function<void()> finished, Search search = Search());
    // The likely roots, in order; empty until the worker has finished.
    std::vector<std::wstring> Roots() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    Handle m_thread;
};

// The folder of the program that a DisplayIcon or UninstallString value names, quoted or
// not, with or without an icon index or arguments; empty unless the path is absolute.
std::wstring ProgramFolderOf(const std::wstring& value);

// The roots ("C:\") of the drives in `driveMask` (GetLogicalDrives' bits) that `driveType`
// (GetDriveTypeW) calls fixed.
std::vector<std::wstring> FixedDriveRoots(uint32_t driveMask, const DriveTypeQuery& driveType);
