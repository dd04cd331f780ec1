#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The part of a replacement that failed.
enum class ReplaceStep {
    None,          // none: it succeeded, or ran out of memory
    GameFolder,    // the game root and its option folder
    ProgramFolder, // the program's own folder
    Source,        // the prepared TXT beside the program
    Target,        // the game's file: its check, the copy beside it and the swap
    KeptCopy,      // the game's file left its name, and the new content is kept aside
};

// Result of ReplaceConfigFile; a fresh value for every call.
struct ReplaceOutcome {
    bool m_succeeded = false;
    std::wstring m_message;    // user-facing text, never empty on return
    // The Win32 code of the failure (0 when it has none, as for a text the checks chose), and
    // where it met it: what a caller decides on, never the text.
    uint32_t m_code = 0;
    ReplaceStep m_step = ReplaceStep::None;
    std::wstring m_targetPath; // the game's configuration file, once it is known
    // A temporary file still refused when the replacement gave up removing it; the caller tries
    // again later (RemoveTempFile), and the next replacement's sweep takes what is left.
    std::wstring m_strayTempPath;
};

// Puts Option_SocialFunctionControl.txt from the program's folder in place of the game's
// copy in rez\UI\Scripts\Option below the game root. Checks first, then writes through a
// temporary file in the target folder and swaps it in. File-system failures come back only
// in the outcome; allocation failures propagate after the temporary file is removed.
ReplaceOutcome ReplaceConfigFile(const std::wstring& programDirectory, const std::wstring& gameRootText);

// The patience of one replacement. A step refused with a code that clears by waiting (a
// scanner, a sync client or the game holding a file) is tried again after growing pauses,
// and every step draws its pauses from this one budget: a file that stays held is reported
// within a few seconds, whichever steps meet it.
//
// Time spent is the larger of the pauses asked for and the time passed since the first
// pause: the clock also counts slow tries, and the pause sum lets a test that replaces the
// pauses (FileSystem::SetPauseHook) spend the budget without waiting.
class RetryBudget {
public:
    static constexpr uint32_t kMilliseconds = 3000;

    explicit RetryBudget(uint32_t milliseconds = kMilliseconds) : m_limit(milliseconds) {}

    // Runs the step, and again after each pause while it fails with a code that clears by
    // waiting and the budget lasts. Gives the last code.
    uint32_t Retry(const std::function<uint32_t()>& step);

    uint32_t Spent() const;

private:
    uint32_t m_limit;
    uint32_t m_paused = 0;
    uint64_t m_firstPause = 0; // GetTickCount64 at the first pause; 0 before it
};

// Owns the temporary file: removes it (attributes cleared first) when it goes out of scope or
// is finished, unless released. A holder that does not share delete (a scanner) refuses both
// the removal and a delete-on-close open until it lets go: a file still refused when the
// budget is spent stays, and Finish names it. An empty path means nothing to remove.
class TempFileGuard {
public:
    // The removal's retries come out of `budget`, which must outlive the guard; without one
    // the guard has a budget of its own.
    TempFileGuard() : m_budget(m_ownBudget) {}
    explicit TempFileGuard(RetryBudget& budget) : m_budget(budget) {}
    ~TempFileGuard();
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

    std::wstring& Path() { return m_path; }
    void Release() { m_path.clear(); }
    // Removes the file now; returns its path if it is still there, else an empty one.
    std::wstring Finish();

private:
    std::wstring m_path;
    RetryBudget m_ownBudget;
    RetryBudget& m_budget;
};

// Makes a temporary file named "chr…" in `targetFolder` holding the source's content, with
// normal attributes and flushed to disk. On false `message` holds the failure text and
// `tempPath` the temporary file's name if one was created. Retries come out of `budget`.
// `code`, when given, gets the failure's code.
bool CreateTempCopy(const std::wstring& sourcePath, const std::wstring& targetFolder, std::wstring& tempPath,
                    std::wstring& message, RetryBudget& budget, uint32_t* code = nullptr);

// One more try at a temporary file that a replacement could not remove: true once it is gone.
bool RemoveTempFile(const std::wstring& path);

// Fixed names. The TXT's name as a literal, for the texts that name it.
#define VARNELLE_CONFIG_FILE_NAME L"Option_SocialFunctionControl.txt"
extern const wchar_t kConfigFileName[];
extern const wchar_t kTempPrefix[];
// The refusal of an elevated process whose TXT beside the program is a link or has a second name.
extern const wchar_t kLinkedSourceText[];
