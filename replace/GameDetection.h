#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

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

// Whether the candidate's rez\UI\Scripts\Option folder exists. A plain attribute query in the
// long-path form only, so any thread may call it.
bool IsLikelyGameRoot(const std::wstring& candidate);

// The candidates whose rez\UI\Scripts\Option folder exists, in their order.
std::vector<std::wstring> KeepLikelyGameRoots(const std::vector<std::wstring>& candidates);

// What the lookup of one candidate has said so far.
enum class RootAnswer { Unasked, Asking, Yes, No };

// The candidate to propose: the first whose lookup said yes, once every candidate before it has
// said no. Later candidates do not matter, so a slow drive holds up only the candidates after it.
struct RootProposal {
    enum Kind { Asking, Found, NothingFound };
    Kind kind = Asking;
    size_t index = 0; // the candidate, when found
};
RootProposal ProposeGameRoot(const std::vector<RootAnswer>& answers);

// The candidates' lookups on worker threads, so that a slow drive never holds up the window: one
// thread per drive at a time, a few threads at most, each asking its drive's candidates in their
// order. The search answers as soon as ProposeGameRoot decides and asks nothing more; a thread
// ends once its drives have nothing left to ask. The threads ask with critical-error boxes off,
// and any failure on them counts as nothing found.
class GameRootSearch {
public:
    GameRootSearch() = default;
    // Waits for workers that are still reading a drive, a few seconds at most: a process that
    // ends under a thread busy in the file system can hang in Wine.
    ~GameRootSearch();
    GameRootSearch(const GameRootSearch&) = delete;
    GameRootSearch& operator=(const GameRootSearch&) = delete;

    using List = std::function<std::vector<std::wstring>()>;
    using Ask = std::function<bool(const std::wstring& candidate)>;

    // Starts the search; `finished` runs once Finished() is true, on a worker (here when no
    // thread can start: then nothing is found). `list` and `ask`
    // stand in for ListGameRootCandidates and IsLikelyGameRoot in tests.
    void Start(std::function<void()> finished, List list = List(), Ask ask = Ask());
    // Waits up to ms, without handling messages, for the answer; true once it is there.
    bool Wait(DWORD ms) const;
    bool Finished() const;
    // The proposed game root; empty until the search has finished, and when it found none.
    std::wstring Root() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The folder of the program that a DisplayIcon or UninstallString value names, quoted or
// not, with or without an icon index or arguments; empty unless the path is absolute.
std::wstring ProgramFolderOf(const std::wstring& value);

// The roots ("C:\") of the drives in `driveMask` (GetLogicalDrives' bits) that `driveType`
// (GetDriveTypeW) calls fixed.
std::vector<std::wstring> FixedDriveRoots(uint32_t driveMask, const DriveTypeQuery& driveType);
