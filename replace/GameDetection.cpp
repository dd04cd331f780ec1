#include "GameDetection.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <initializer_list>
#include <memory>

#include "Directories.h"
#include "FileSystem.h"
#include "Handle.h"
#include "SrwLock.h"
#include "Thread.h"

namespace {

// The usual install folders, below the root of each fixed drive.
const wchar_t* const kUsualGameFolders[] = {
    L"穿越火线",
    L"CrossFire",
    L"WeGameApps\\穿越火线",
    L"Program Files\\穿越火线",
    L"Program Files (x86)\\穿越火线",
    L"Program Files (x86)\\Tencent\\穿越火线",
    // Tencent's own installers choose a folder of this name.
    L"腾讯游戏\\穿越火线",
    L"Program Files\\腾讯游戏\\穿越火线",
    L"Program Files (x86)\\腾讯游戏\\穿越火线",
};

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

struct UninstallRoot {
    HKEY root;
    REGSAM view;
};
const UninstallRoot kUninstallRoots[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
    {HKEY_CURRENT_USER, KEY_WOW64_64KEY},
    {HKEY_CURRENT_USER, KEY_WOW64_32KEY},
};

class RegistryKey {
public:
    RegistryKey(HKEY parent, const wchar_t* name, REGSAM view)
    {
        if (::RegOpenKeyExW(parent, name, 0, KEY_READ | view, &m_key) != ERROR_SUCCESS) m_key = nullptr;
    }
    ~RegistryKey()
    {
        if (m_key) ::RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY Get() const { return m_key; }

    // A REG_SZ or REG_EXPAND_SZ value (expanded); empty when missing or of another type.
    std::wstring ReadString(const wchar_t* name) const
    {
        if (!m_key) return std::wstring();
        // Most values fit at the first try; one spare character keeps room for a null that the
        // stored data may lack.
        std::wstring text(MAX_PATH, L'\0');
        DWORD type = 0;
        DWORD bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
        LSTATUS status = ::RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &bytes);
        if (status == ERROR_MORE_DATA) {
            text.assign(bytes / sizeof(wchar_t) + 2, L'\0');
            bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
            status = ::RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &bytes);
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::wstring();
        text.resize(wcsnlen(text.c_str(), bytes / sizeof(wchar_t)));
        if (type == REG_EXPAND_SZ) {
            const DWORD length = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
            std::wstring expanded(length, L'\0');
            if (length == 0 || ::ExpandEnvironmentStringsW(text.c_str(), &expanded[0], length) != length) {
                return text;
            }
            expanded.resize(length - 1);
            return expanded;
        }
        return text;
    }

private:
    HKEY m_key = nullptr;
};

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

std::wstring Trimmed(const std::wstring& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (IsBlank(text[begin]) || text[begin] == L'"')) ++begin;
    while (end > begin && (IsBlank(text[end - 1]) || text[end - 1] == L'"')) --end;
    return text.substr(begin, end - begin);
}

std::wstring AsciiLower(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

bool NamesTheGame(const std::wstring& displayName)
{
    return displayName.find(L"穿越火线") != std::wstring::npos ||
           AsciiLower(displayName).find(L"crossfire") != std::wstring::npos;
}

// A drive path ("C:\...") or a UNC path: a registry value relative to nothing is no candidate.
bool IsAbsolute(const std::wstring& path)
{
    const bool drive =
        path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() >= 3 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
    return drive || unc;
}

// The end of an unquoted program name: the first ".exe", ".ico" or ".dll" that a blank, a comma
// or the end follows. A path with spaces and arguments cannot be split otherwise.
size_t ProgramNameEnd(const std::wstring& text)
{
    const std::wstring lower = AsciiLower(text);
    size_t best = std::wstring::npos;
    for (const wchar_t* extension : {L".exe", L".ico", L".dll"}) {
        for (size_t at = lower.find(extension); at != std::wstring::npos; at = lower.find(extension, at + 1)) {
            const size_t end = at + 4;
            if (end == lower.size() || IsBlank(lower[end]) || lower[end] == L',') {
                if (end < best) best = end;
                break;
            }
        }
    }
    return best;
}

// Drops an icon index such as ",0" or ",-101" from the end.
std::wstring WithoutIconIndex(const std::wstring& text)
{
    const size_t comma = text.rfind(L',');
    if (comma == std::wstring::npos) return text;
    size_t digits = comma + 1;
    if (digits < text.size() && text[digits] == L'-') ++digits;
    if (digits == text.size()) return text;
    for (size_t i = digits; i < text.size(); ++i) {
        if (!iswdigit(text[i]) && !IsBlank(text[i])) return text;
    }
    return text.substr(0, comma);
}

void AddCandidate(std::vector<std::wstring>& candidates, const std::wstring& path)
{
    if (!IsAbsolute(path)) return;
    for (const std::wstring& known : candidates) {
        if (::CompareStringOrdinal(known.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) return;
    }
    candidates.push_back(path);
}

// Registry values may name a folder anywhere: only those on fixed drives are kept.
void AddFixedCandidate(std::vector<std::wstring>& candidates, const std::wstring& path, const DriveTypeQuery& driveType)
{
    if (IsAbsolute(path) && OnFixedDrive(path, driveType)) AddCandidate(candidates, path);
}

void AddUninstallCandidates(const UninstallRoot& where, const DriveTypeQuery& driveType,
                            std::vector<std::wstring>& candidates)
{
    const RegistryKey uninstall(where.root, kUninstallKey, where.view);
    if (!uninstall.Get()) return;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = ARRAYSIZE(name);
        const LSTATUS status =
            ::RegEnumKeyExW(uninstall.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue; // longer than any key name Windows allows
        if (status != ERROR_SUCCESS) break;
        const RegistryKey entry(uninstall.Get(), name, where.view);
        if (!NamesTheGame(entry.ReadString(L"DisplayName"))) continue;
        AddFixedCandidate(candidates, Trimmed(entry.ReadString(L"InstallLocation")), driveType);
        AddFixedCandidate(candidates, ProgramFolderOf(entry.ReadString(L"DisplayIcon")), driveType);
        AddFixedCandidate(candidates, ProgramFolderOf(entry.ReadString(L"UninstallString")), driveType);
    }
}

// Bounds the wait for the workers when the search object goes.
const DWORD kWorkerWaitMs = 5000;
// Threads at most, as for the folder checks: each drive that hangs keeps one.
const size_t kMaxLanes = 4;

} // namespace

// Shared by the search object and its workers, so that a worker outliving the object still works
// on live memory. Every field but the three set before the first thread starts is guarded by `lock`.
struct GameRootSearch::State {
    std::function<void()> finished;
    List list;
    Ask ask;
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE answered = CONDITION_VARIABLE_INIT;
    std::vector<std::wstring> candidates;
    std::vector<std::wstring> drives; // each candidate's drive, "C:"
    std::vector<RootAnswer> answers;
    std::vector<std::wstring> asking; // the drives a lookup is under way on, one entry per lookup
    std::vector<Handle> threads;
    bool done = false;
    std::wstring root;
    bool stop = false;
};

namespace {

using SearchState = GameRootSearch::State;

std::wstring DriveOf(const std::wstring& candidate)
{
    std::wstring drive = candidate.substr(0, 2);
    for (wchar_t& c : drive) c = static_cast<wchar_t>(std::towupper(c));
    return drive;
}

// Under the lock: the first candidate not yet asked whose drive no lookup is under way on, or none
// once the search has its answer.
size_t NextCandidate(const SearchState& state)
{
    if (state.done || state.stop) return SIZE_MAX;
    for (size_t i = 0; i < state.candidates.size(); ++i) {
        if (state.answers[i] != RootAnswer::Unasked) continue;
        if (std::find(state.asking.begin(), state.asking.end(), state.drives[i]) == state.asking.end()) return i;
    }
    return SIZE_MAX;
}

// Under the lock: settles the answer once the lookups so far decide it; true when this call did.
bool Decide(SearchState& state, bool failed = false)
{
    if (state.done) return false;
    const RootProposal proposal = failed ? RootProposal{RootProposal::NothingFound, 0} : ProposeGameRoot(state.answers);
    if (proposal.kind == RootProposal::Asking) return false;
    state.root = proposal.kind == RootProposal::Found ? state.candidates[proposal.index] : std::wstring();
    state.done = true;
    ::WakeAllConditionVariable(&state.answered);
    return true;
}

void Announce(SearchState& state)
{
    try {
        state.finished();
    } catch (...) {
    }
}

// Asks candidates until none is left that this thread may ask, or the answer is settled.
void AskCandidates(SearchState& state)
{
    bool decided = false;
    try {
        SrwExclusive locked(state.lock);
        for (size_t i = NextCandidate(state); i != SIZE_MAX; i = NextCandidate(state)) {
            state.answers[i] = RootAnswer::Asking;
            state.asking.push_back(state.drives[i]);
            const std::wstring candidate = state.candidates[i];
            ::ReleaseSRWLockExclusive(&state.lock);
            bool yes = false;
            try {
                yes = state.ask ? state.ask(candidate) : IsLikelyGameRoot(candidate);
            } catch (...) {
                // A failure is nothing found there.
            }
            ::AcquireSRWLockExclusive(&state.lock);
            state.answers[i] = yes ? RootAnswer::Yes : RootAnswer::No;
            state.asking.erase(std::find(state.asking.begin(), state.asking.end(), state.drives[i]));
            decided = Decide(state) || decided;
        }
        // The search object went: nothing found, so that whoever waits hears the end.
        if (state.stop) decided = Decide(state, true) || decided;
    } catch (...) {
        // Only allocation fails here: the search ends as nothing found.
        SrwExclusive locked(state.lock);
        decided = Decide(state, true) || decided;
    }
    if (decided) Announce(state);
}

// The first thread: lists the candidates, starts a thread for each further drive (up to the
// limit) and asks with them.
void SearchGameRoots(const std::shared_ptr<SearchState>& state)
{
    std::vector<std::wstring> candidates;
    try {
        candidates = state->list ? state->list() : ListGameRootCandidates();
    } catch (...) {
        candidates.clear();
    }
    bool decided = false;
    try {
        SrwExclusive locked(state->lock);
        std::vector<std::wstring> drives;
        for (const std::wstring& candidate : candidates) drives.push_back(DriveOf(candidate));
        std::vector<std::wstring> distinct = drives;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        state->drives = std::move(drives);
        state->candidates = std::move(candidates);
        state->answers.assign(state->candidates.size(), RootAnswer::Unasked);
        decided = Decide(*state);
        // A thread that starts needs the lock first, so its handle is in place before it can end.
        for (size_t lane = 1; !decided && !state->stop && lane < std::min(distinct.size(), kMaxLanes); ++lane) {
            Handle thread = StartThread([state] { AskCandidates(*state); });
            if (!thread) break;
            state->threads.push_back(std::move(thread));
        }
    } catch (...) {
        SrwExclusive locked(state->lock);
        decided = Decide(*state, true);
    }
    if (decided) {
        Announce(*state);
        return;
    }
    AskCandidates(*state);
}

} // namespace

RootProposal ProposeGameRoot(const std::vector<RootAnswer>& answers)
{
    for (size_t i = 0; i < answers.size(); ++i) {
        if (answers[i] == RootAnswer::Yes) return {RootProposal::Found, i};
        if (answers[i] != RootAnswer::No) return {RootProposal::Asking, 0};
    }
    return {RootProposal::NothingFound, 0};
}

std::wstring ProgramFolderOf(const std::wstring& value)
{
    size_t begin = 0;
    while (begin < value.size() && IsBlank(value[begin])) ++begin;
    std::wstring program;
    if (begin < value.size() && value[begin] == L'"') {
        const size_t close = value.find(L'"', begin + 1);
        program = value.substr(begin + 1, close == std::wstring::npos ? std::wstring::npos : close - begin - 1);
    } else {
        program = value.substr(begin);
        const size_t end = ProgramNameEnd(program);
        program = end != std::wstring::npos ? program.substr(0, end) : WithoutIconIndex(program);
        while (!program.empty() && IsBlank(program.back())) program.pop_back();
    }
    if (!IsAbsolute(program)) return std::wstring();
    const std::wstring folder = FileSystem::ParentPath(program);
    return IsAbsolute(folder) ? folder : std::wstring();
}

std::vector<std::wstring> FixedDriveRoots(uint32_t driveMask, const DriveTypeQuery& driveType)
{
    std::vector<std::wstring> roots;
    for (int letter = 0; letter < 26; ++letter) {
        if (!(driveMask & (1u << letter))) continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
        // Removable, optical and network drives can be slow or ask for a disc: never touched.
        if (driveType(root) == DRIVE_FIXED) roots.push_back(root);
    }
    return roots;
}

uint32_t SystemDriveType(const wchar_t* root)
{
    return ::GetDriveTypeW(root);
}

bool OnFixedDrive(const std::wstring& folder, const DriveTypeQuery& driveType)
{
    // A UNC path (and the "\\?\" forms) can hang on a share that does not answer.
    if (folder.size() < 3 || !iswalpha(folder[0]) || folder[1] != L':') return false;
    const wchar_t root[] = {folder[0], L':', L'\\', L'\0'};
    return driveType(root) == DRIVE_FIXED;
}

std::vector<std::wstring> ListGameRootCandidates(const DriveTypeQuery& driveType)
{
    std::vector<std::wstring> candidates;
    for (const UninstallRoot& where : kUninstallRoots) AddUninstallCandidates(where, driveType, candidates);
    for (const std::wstring& root : FixedDriveRoots(::GetLogicalDrives(), driveType)) {
        for (const wchar_t* folder : kUsualGameFolders) AddCandidate(candidates, root + folder);
    }
    return candidates;
}

bool IsLikelyGameRoot(const std::wstring& candidate)
{
    // No test hook here: the workers must not read what the UI thread may change.
    const std::wstring option = FileSystem::LongPathForm(FileSystem::AppendPath(candidate, kOptionFolder));
    const DWORD attributes = ::GetFileAttributesW(option.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> KeepLikelyGameRoots(const std::vector<std::wstring>& candidates)
{
    std::vector<std::wstring> likely;
    for (const std::wstring& candidate : candidates) {
        if (IsLikelyGameRoot(candidate)) likely.push_back(candidate);
    }
    return likely;
}

GameRootSearch::~GameRootSearch()
{
    if (!m_state) return;
    std::vector<Handle> copies;
    {
        SrwExclusive locked(m_state->lock);
        m_state->stop = true;
        for (const Handle& thread : m_state->threads) {
            Handle copy = WaitHandleOf(thread.Get());
            if (!copy) continue;
            // Nobody wants the answer: a lookup that can be called off ends sooner.
            ::CancelSynchronousIo(thread.Get());
            copies.push_back(std::move(copy));
        }
    }
    WaitForThreads(copies, kWorkerWaitMs);
}

void GameRootSearch::Start(std::function<void()> finished, List list, Ask ask)
{
    // A search started again asks nothing more and leaves its threads to end on their own.
    if (m_state) {
        SrwExclusive locked(m_state->lock);
        m_state->stop = true;
    }
    auto state = std::make_shared<State>();
    state->finished = std::move(finished);
    state->list = std::move(list);
    state->ask = std::move(ask);
    m_state = state;
    // An empty card reader or CD drive answers the threads with an error code, never with a box.
    Handle thread = StartThread([state] { SearchGameRoots(state); });
    {
        SrwExclusive locked(state->lock);
        if (thread) {
            state->threads.push_back(std::move(thread));
            return;
        }
        // No thread at all: nothing found, rather than a window that waits on the file system.
        Decide(*state, true);
    }
    Announce(*state);
}

bool GameRootSearch::Wait(DWORD ms) const
{
    if (!m_state) return false;
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    SrwExclusive locked(m_state->lock);
    while (!m_state->done) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return false;
        ::SleepConditionVariableSRW(&m_state->answered, &m_state->lock, static_cast<DWORD>(deadline - now), 0);
    }
    return true;
}

bool GameRootSearch::Finished() const
{
    return Wait(0);
}

std::wstring GameRootSearch::Root() const
{
    if (!m_state) return std::wstring();
    SrwExclusive locked(m_state->lock);
    return m_state->done ? m_state->root : std::wstring();
}
