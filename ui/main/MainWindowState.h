#pragma once

// What the main window is doing, as one value, and the one function that moves it on. Nothing
// here touches a window or the file system: the dialog feeds events in, carries out the actions
// that come back and draws the view of the new state.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "FileQuestions.h"

// Kind of the status line; chooses its colour.
enum StatusKind : int32_t {
    StatusNeutral = 0,
    StatusReady = 1,
    StatusSuccess = 2,
    StatusError = 3,
};

struct StatusShown {
    StatusKind kind = StatusNeutral;
    std::wstring text;
    bool operator==(const StatusShown& other) const { return kind == other.kind && text == other.text; }
};

// A question about which folder a drop or the detection stands for, asked while the folder text
// had `textVersion`: its answer counts only while the text is unchanged.
struct PendingChoice {
    bool detection = false;
    uint64_t textVersion = 0;
};

// Detection's phase.
struct NotDetecting {};
// The saved folder's first verdict decides: one that is no game root any more starts the search.
struct AwaitingSavedVerdict {
    std::wstring folder;
};
// The search runs; the roots it finds count only for the text it started with.
struct SearchingGame {
    uint64_t textVersion = 0;
};
using DetectionPhase = std::variant<NotDetecting, AwaitingSavedVerdict, SearchingGame>;

// The controls do not exist yet.
struct Starting {};
// Ready, or checking the folder.
struct Idle {
    bool checking = false; // the verdict is slow: "checking" shows, 替换 is off, until its answer
    std::optional<PendingChoice> choice;
    DetectionPhase detection;
    std::optional<StatusShown> outcome;        // a replacement's outcome stays on the status line
    bool statusHeld = false; // the outcome gave way: its text stays until the next verdict or check
    std::optional<std::wstring> saveWhenValid; // a picked or dropped path: its game root is saved once found
    bool focusOnVerdict = false; // a replacement ended: its verdict places the focus and decides 替换
    // The retry as administrator is offered for this folder after this failure.
    struct Offer {
        std::wstring folder;
        StatusShown failure;
    };
    std::optional<Offer> offer;
    // The detection found no game while the folder text had this version.
    std::optional<uint64_t> nothingFound;
    bool saysNothingFound = false; // the verdict shown is of that text: the status says so
};
// A replacement's worker runs: the plain one or the retry in an elevated copy.
struct Replacing {
    bool elevated = false;
    std::wstring folder; // the game root
    StatusShown firstFailure; // elevated only: what stays when the player declines the prompt
    bool closeWaits = false;  // the window closes once the worker has ended
    bool blockingLogOff = false;
};
using Activity = std::variant<Starting, Idle, Replacing>;

struct MainWindowState {
    Activity activity;
    uint64_t textVersion = 0;           // counts the folder box's text changes
    std::optional<FolderFacts> verdict; // the last verdict shown: source line and 替换

    bool Initialized() const { return !std::holds_alternative<Starting>(activity); }
    bool Busy() const { return std::holds_alternative<Replacing>(activity); }
    bool Checking() const;
    bool Detecting() const;
    // A drop's or the detection's answer is awaited and the folder text has not changed since.
    bool ChoicePending() const;
    // The detection's search runs and the folder text has not changed since it began.
    bool SearchPending() const;
};

// What happened to the window.
namespace window_event {
struct Initialized {
    std::optional<std::wstring> savedFolder; // its first verdict may start the search
};
struct SearchRequested {};
struct TextChanged {};
struct RefreshAnswered {
    FolderFacts facts;
};
struct CheckIsSlow {}; // the short wait for an answer passed
struct ChoiceAnswered {
    FolderFacts facts;
};
struct FolderChosen {
    std::wstring folder; // trimmed
};
struct BrowseClicked {};
struct Dropped {};
struct RootsFound {
    bool any = false;
};
struct ReplaceClicked {
    std::wstring folder;
};
struct WorkerEnded {
    bool succeeded = false;
    std::wstring message;
    bool declined = false;         // the elevated retry's prompt was declined
    bool offersElevation = false;  // the failure may be tried again as administrator
};
struct RetryAnswered {
    bool yes = false;
};
struct CloseAsked {};
struct LogOffQueried {};
struct LogOffBlocked {};
struct SessionEnding {};
} // namespace window_event

using MainWindowEvent =
    std::variant<window_event::Initialized, window_event::SearchRequested, window_event::TextChanged,
                 window_event::RefreshAnswered, window_event::CheckIsSlow, window_event::ChoiceAnswered,
                 window_event::FolderChosen, window_event::BrowseClicked, window_event::Dropped,
                 window_event::RootsFound, window_event::ReplaceClicked, window_event::WorkerEnded,
                 window_event::RetryAnswered, window_event::CloseAsked, window_event::LogOffQueried,
                 window_event::LogOffBlocked, window_event::SessionEnding>;

// What the window does next, in the order of the fields.
struct MainWindowActions {
    enum class Run { Nothing, Replacement, ElevatedRetry };

    bool unblockLogOff = false;
    bool blockLogOff = false;
    bool waitForWorker = false;
    bool askRefresh = false;
    bool startSearch = false;
    bool askChoice = false; // the question is the caller's: the drop's item or the search's roots
    bool openPicker = false;
    std::optional<std::wstring> showFolder; // put into the folder box
    bool choseShownFolder = false;          // as picked: saved once found valid
    std::optional<std::wstring> save;       // into the profile
    bool showCompletion = false;
    std::optional<std::wstring> errorBox;
    std::optional<std::wstring> offerRetry; // asks whether to retry as administrator
    Run run = Run::Nothing;
    bool close = false;
};

struct MainWindowStep {
    MainWindowState state;
    MainWindowActions actions;
};

// The one transition: the state after `event`, and what the window does about it.
MainWindowStep Next(const MainWindowState& state, const MainWindowEvent& event);

// The dialog's default button: the one marked as such, and the one that takes the focus when the
// folder becomes ready.
enum class DefaultButton { Browse, Replace };

// What the player sees in a state.
struct MainWindowView {
    bool drawn = false; // nothing is drawn before the controls exist
    std::optional<StatusShown> status;     // none: as it is
    std::optional<std::wstring> sourceLine; // none: as it is
    bool browseEnabled = true;
    bool folderEnabled = true;
    std::optional<bool> replaceEnabled; // none: as it is
    const wchar_t* replaceCaption = L"替换";
    bool waitCursor = false;
    DefaultButton defaultButton = DefaultButton::Browse; // 替换 while the folder is ready
};

MainWindowView ViewOf(const MainWindowState& state);
// True when going from `before` to `after` places the focus after a replacement: on 替换 when
// it is enabled, else on the folder box.
bool PlacesFocus(const MainWindowState& before, const MainWindowState& after);
// True when going from `before` to `after` makes the folder ready: 替换 becomes the default and
// takes the focus, unless the player is typing in the folder box.
bool BecomesReady(const MainWindowState& before, const MainWindowState& after);
