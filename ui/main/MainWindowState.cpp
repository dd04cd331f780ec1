// The main window's state and its one transition.
#include "MainWindowState.h"

#include <cwchar>
#include <utility>

#include "ReplaceConfig.h"
#include "ReplacedCopy.h"
#include "UnpackerFolder.h"

namespace {

const wchar_t kReplacing[] = L"正在替换配置文件…";
const wchar_t kChecking[] = L"正在检查目录…";
const wchar_t kDone[] = L"替换完成，请登录游戏调整称号设置。";
const wchar_t kFoundNothing[] = L"没有自动找到穿越火线。请点击「选择目录」，选择游戏根目录（包含 rez 文件夹）。";

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// `foundNothing`: the detection found no game for this folder text.
StatusShown VerdictStatus(const FolderFacts& facts, bool foundNothing)
{
    if (!facts.sourcePresent) {
        if (facts.runsFromArchive) return {StatusError, kRunsFromArchiveStatus};
        return {StatusError, L"缺少 " VARNELLE_CONFIG_FILE_NAME L"，请将压缩包中的原文件放到程序同目录。"};
    }
    if (facts.folder.empty() && foundNothing) return {StatusNeutral, kFoundNothing};
    if (facts.folder.empty()) return {StatusNeutral, L"请先选择游戏根目录。"};
    if (facts.valid && facts.alreadyReplaced) return {StatusReady, kAlreadyReplacedStatus};
    if (facts.valid) return {StatusReady, L"目录已就绪，请先关闭游戏，再点击「替换」。"};
    return {StatusError, facts.reason};
}

std::wstring SourceLine(const FolderFacts& facts)
{
    if (!facts.sourcePresent) {
        return facts.runsFromArchive ? kRunsFromArchiveSourceLine : L"文件缺失：请将 TXT 与程序放在同一目录";
    }
    wchar_t line[64] = {};
    std::swprintf(line, sizeof(line) / sizeof(line[0]), L"程序同目录文件 · %.1f KB",
                  static_cast<double>(facts.sourceSize) / 1024.0);
    return line;
}

// Each handler changes `step` for one kind of event; an event a state does not expect changes nothing.
struct Transition {
    MainWindowStep& step;

    Idle* idle() { return std::get_if<Idle>(&step.state.activity); }
    Replacing* replacing() { return std::get_if<Replacing>(&step.state.activity); }
    MainWindowActions& act() { return step.actions; }
    uint64_t version() const { return step.state.textVersion; }

    // The player acted: the last replacement's outcome gives way to the check that follows.
    static void GiveWay(Idle& idle)
    {
        if (!idle.outcome) return;
        idle.outcome.reset();
        idle.statusHeld = true;
    }

    void operator()(const window_event::Initialized& e)
    {
        if (step.state.Initialized()) return;
        Idle ready;
        if (e.savedFolder) ready.detection = AwaitingSavedVerdict{*e.savedFolder};
        step.state.activity = std::move(ready);
    }

    void operator()(const window_event::SearchRequested&)
    {
        if (Idle* i = idle()) {
            i->detection = SearchingGame{version()};
            act().startSearch = true;
        }
    }

    void operator()(const window_event::TextChanged&)
    {
        ++step.state.textVersion;
        if (Idle* i = idle()) {
            GiveWay(*i);
            act().askRefresh = true;
        }
    }

    void operator()(const window_event::RefreshAnswered& e)
    {
        Idle* i = idle();
        // During a replacement the answer is dropped: its end asks again. The folder a drop or
        // the detection stands for comes next: "checking" stays until then.
        if (!i || step.state.ChoicePending()) return;
        const FolderFacts& facts = e.facts;
        // A slow search for this text shows "checking" until its end.
        i->checking = i->checking && step.state.SearchPending();
        i->saysNothingFound = i->nothingFound == version();
        i->focusOnVerdict = false;
        i->statusHeld = false;
        step.state.verdict = facts;
        if (i->saveWhenValid) {
            if (facts.valid && *i->saveWhenValid == facts.folder) {
                act().save = facts.root;
                // A picked path inside the game root shows as that root; a typed one stays as typed.
                if (facts.root != facts.folder) act().showFolder = facts.root;
            }
            i->saveWhenValid.reset();
        }
        if (const auto* saved = std::get_if<AwaitingSavedVerdict>(&i->detection)) {
            // A game moved or installed again elsewhere is looked for as if no folder were saved;
            // if none is found, the saved folder's reason stays.
            if (!facts.valid && facts.folder == saved->folder) {
                i->detection = SearchingGame{version()};
                act().startSearch = true;
            } else {
                i->detection = NotDetecting{};
            }
        }
    }

    void operator()(const window_event::CheckIsSlow&)
    {
        if (Idle* i = idle()) {
            i->checking = true;
            i->focusOnVerdict = false;
            i->statusHeld = false;
        }
    }

    void operator()(const window_event::ChoiceAnswered& e)
    {
        Idle* i = idle();
        if (!i || !i->choice) return;
        const PendingChoice choice = *i->choice;
        i->choice.reset();
        // Whatever changed the folder text since the question was asked wins over its answer.
        if (choice.textVersion != version()) return;
        if (e.facts.folder.empty()) {
            // Nothing to show instead: the box's own verdict comes back.
            if (choice.detection) {
                i->nothingFound = version();
                i->saysNothingFound = true;
            }
            if (i->checking) act().askRefresh = true;
            return;
        }
        // The detection's folder shows as a typed one does: saved only once picked or used.
        act().showFolder = e.facts.folder;
        act().choseShownFolder = !choice.detection;
    }

    void operator()(const window_event::FolderChosen& e)
    {
        if (Idle* i = idle()) {
            // It wins over a drop still being checked; saved only once its verdict finds it valid.
            i->choice.reset();
            i->saveWhenValid = e.folder;
        }
    }

    void operator()(const window_event::BrowseClicked&)
    {
        if (idle()) act().openPicker = true;
    }

    void operator()(const window_event::Dropped&)
    {
        if (Idle* i = idle()) {
            // The player's drop wins over what the detection may still propose, and the last
            // replacement's outcome gives way to its check.
            i->detection = NotDetecting{};
            i->choice = PendingChoice{false, version()};
            GiveWay(*i);
            act().askChoice = true;
        }
    }

    void operator()(const window_event::RootsFound& e)
    {
        Idle* i = idle();
        const auto* search = i ? std::get_if<SearchingGame>(&i->detection) : nullptr;
        if (!search) return;
        // What the player typed, picked or dropped meanwhile wins.
        const bool sameText = search->textVersion == version();
        i->detection = NotDetecting{};
        if (sameText && !e.any) {
            i->nothingFound = version();
            i->saysNothingFound = true;
            // The box's own verdict comes back in place of "checking".
            if (i->checking) act().askRefresh = true;
        }
        if (!sameText || !e.any) return;
        i->choice = PendingChoice{true, version()};
        act().askChoice = true;
    }

    void operator()(const window_event::ReplaceClicked& e)
    {
        if (!idle()) return;
        Replacing replacement;
        // A path inside the game root replaces in that root, as its verdict found it.
        const std::optional<FolderFacts>& verdict = step.state.verdict;
        replacement.folder = verdict && verdict->valid && verdict->folder == e.folder ? verdict->root : e.folder;
        step.state.activity = std::move(replacement);
        act().run = MainWindowActions::Run::Replacement;
    }

    void operator()(const window_event::WorkerEnded& e)
    {
        Replacing* r = replacing();
        if (!r) return;
        const Replacing ended = std::move(*r);
        act().unblockLogOff = ended.blockingLogOff;
        act().askRefresh = true;
        // A player who closed the window meanwhile is leaving: no completion dialog, no offer.
        act().close = ended.closeWaits;
        Idle after;
        after.focusOnVerdict = true;
        if (ended.elevated && e.declined) {
            // The player said no: nothing happened, and no further box.
            after.outcome = ended.firstFailure;
        } else if (e.succeeded) {
            act().save = ended.folder;
            after.outcome = StatusShown{StatusSuccess, kDone};
            act().showCompletion = !ended.closeWaits;
        } else {
            after.outcome = StatusShown{StatusError, e.message};
            // A refused access may be tried again as administrator, once per click.
            if (!ended.elevated && !ended.closeWaits && e.offersElevation) {
                after.offer = Idle::Offer{ended.folder, *after.outcome};
                act().offerRetry = e.message;
            } else {
                // Shown even when the window closes next: the game's file was not replaced.
                act().errorBox = e.message;
            }
        }
        step.state.activity = std::move(after);
    }

    void operator()(const window_event::RetryAnswered& e)
    {
        Idle* i = idle();
        if (!i || !i->offer) return;
        const Idle::Offer offer = std::move(*i->offer);
        i->offer.reset();
        if (!e.yes) return;
        Replacing retry;
        retry.elevated = true;
        retry.folder = offer.folder;
        retry.firstFailure = offer.failure;
        step.state.activity = std::move(retry);
        act().run = MainWindowActions::Run::ElevatedRetry;
    }

    void operator()(const window_event::CloseAsked&)
    {
        // Nothing may leave the game's file between two steps: close once the worker ends.
        if (Replacing* r = replacing()) {
            r->closeWaits = true;
        } else {
            act().close = true;
        }
    }

    void operator()(const window_event::LogOffQueried&)
    {
        const Replacing* r = replacing();
        if (r && !r->blockingLogOff) act().blockLogOff = true;
    }

    void operator()(const window_event::LogOffBlocked&)
    {
        if (Replacing* r = replacing()) r->blockingLogOff = true;
    }

    void operator()(const window_event::SessionEnding&)
    {
        // The session may end as soon as the window has answered: the worker's end comes first,
        // and the window closes after it.
        if (Replacing* r = replacing()) {
            r->closeWaits = true;
            act().waitForWorker = true;
        }
    }
};

} // namespace

bool MainWindowState::Checking() const
{
    const auto* idle = std::get_if<Idle>(&activity);
    return idle && idle->checking;
}

bool MainWindowState::Detecting() const
{
    const auto* idle = std::get_if<Idle>(&activity);
    return idle && (!std::holds_alternative<NotDetecting>(idle->detection) || (idle->choice && idle->choice->detection));
}

bool MainWindowState::SearchPending() const
{
    const auto* idle = std::get_if<Idle>(&activity);
    const auto* search = idle ? std::get_if<SearchingGame>(&idle->detection) : nullptr;
    return search && search->textVersion == textVersion;
}

bool MainWindowState::ChoicePending() const
{
    const auto* idle = std::get_if<Idle>(&activity);
    return idle && idle->choice && idle->choice->textVersion == textVersion;
}

MainWindowStep Next(const MainWindowState& state, const MainWindowEvent& event)
{
    MainWindowStep step{state, MainWindowActions()};
    std::visit(Transition{step}, event);
    return step;
}

MainWindowView ViewOf(const MainWindowState& state)
{
    MainWindowView view;
    view.drawn = state.Initialized();
    if (!view.drawn) return view;
    if (state.verdict) view.sourceLine = SourceLine(*state.verdict);
    if (state.Busy()) {
        view.status = StatusShown{StatusNeutral, kReplacing};
        view.browseEnabled = false;
        view.folderEnabled = false;
        view.replaceEnabled = false;
        view.replaceCaption = L"替换中…";
        view.waitCursor = true;
        return view;
    }
    const Idle& idle = std::get<Idle>(state.activity);
    if (idle.checking || idle.focusOnVerdict) {
        view.replaceEnabled = false;
    } else if (state.verdict) {
        view.replaceEnabled = state.verdict->sourcePresent && state.verdict->valid;
    }
    if (view.replaceEnabled == true) view.defaultButton = DefaultButton::Replace;
    // A held status stays as it is.
    if (idle.statusHeld) return view;
    if (idle.outcome) {
        view.status = idle.outcome;
    } else if (idle.checking) {
        view.status = StatusShown{StatusNeutral, kChecking};
    } else if (state.verdict) {
        view.status = VerdictStatus(*state.verdict, idle.saysNothingFound);
    }
    return view;
}

bool PlacesFocus(const MainWindowState& before, const MainWindowState& after)
{
    const auto* was = std::get_if<Idle>(&before.activity);
    const auto* now = std::get_if<Idle>(&after.activity);
    return was && now && was->focusOnVerdict && !now->focusOnVerdict;
}

bool BecomesReady(const MainWindowState& before, const MainWindowState& after)
{
    return ViewOf(before).defaultButton != DefaultButton::Replace &&
           ViewOf(after).defaultButton == DefaultButton::Replace;
}
