// The main window's state and its transition, without a window: the combinations the dialog
// relies on, for every event in every state reached from the start, and the ways a replacement ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MainWindowState.h"

namespace {

using namespace window_event;
using Run = MainWindowActions::Run;

FolderFacts Facts(const std::wstring& folder, bool valid, bool sourcePresent = true)
{
    FolderFacts facts;
    facts.sourcePresent = sourcePresent;
    facts.sourceSize = 2560;
    facts.folder = folder;
    facts.valid = valid;
    facts.root = valid ? folder : L"";
    facts.reason = valid ? L"" : L"not a game root";
    return facts;
}

WorkerEnded Refused()
{
    WorkerEnded end;
    end.message = L"refused";
    end.offersElevation = true;
    return end;
}

WorkerEnded Failed(const wchar_t* message)
{
    WorkerEnded end;
    end.message = message;
    return end;
}

WorkerEnded Succeeded()
{
    WorkerEnded end;
    end.succeeded = true;
    return end;
}

WorkerEnded Declined()
{
    WorkerEnded end;
    end.declined = true;
    end.message = L"cancelled";
    return end;
}

// One of each kind of event, with the payloads that lead somewhere.
std::vector<MainWindowEvent> EveryEvent()
{
    return {
        Initialized{L"D:\\Game"},
        SearchRequested{},
        TextChanged{},
        RefreshAnswered{Facts(L"D:\\Game", false)},
        RefreshAnswered{Facts(L"D:\\Other", true)},
        CheckIsSlow{},
        ChoiceAnswered{Facts(L"D:\\Dropped", true)},
        ChoiceAnswered{Facts(L"", false)},
        FolderChosen{L"D:\\Other"},
        BrowseClicked{},
        Dropped{},
        RootsFound{true},
        RootsFound{false},
        ReplaceClicked{L"D:\\Other"},
        Refused(),
        Declined(),
        Succeeded(),
        RetryAnswered{true},
        CloseAsked{},
        LogOffQueried{},
        LogOffBlocked{},
        SessionEnding{},
    };
}

// What must hold of every step the window can take.
void ExpectLegal(const MainWindowStep& step, const std::string& path)
{
    const MainWindowState& s = step.state;
    const MainWindowActions& a = step.actions;
    SCOPED_TRACE(path);
    if (s.Busy()) {
        EXPECT_FALSE(s.Checking());
        EXPECT_FALSE(s.ChoicePending());
        EXPECT_FALSE(s.Detecting());
        EXPECT_FALSE(a.askChoice);
        EXPECT_FALSE(a.openPicker);
        EXPECT_FALSE(a.askRefresh);
        EXPECT_FALSE(a.close) << "the close waits for the worker";
    } else {
        // Blocking a log-off, waiting for the worker and the worker's end belong to a worker.
        EXPECT_FALSE(a.blockLogOff);
        EXPECT_FALSE(a.waitForWorker);
    }
    if (a.run != Run::Nothing) {
        EXPECT_TRUE(s.Busy());
    }
    // Enter's default is 替换 only while it can act.
    if (ViewOf(s).defaultButton == DefaultButton::Replace) {
        EXPECT_EQ(ViewOf(s).replaceEnabled, true);
    }
    // A window that closes next shows no completion dialog and offers nothing.
    if (a.close) {
        EXPECT_FALSE(a.showCompletion);
        EXPECT_FALSE(a.offerRetry);
    }
}

const char* const kEventNames[] = {"Initialized", "SearchRequested", "TextChanged",  "RefreshAnswered",
                                   "CheckIsSlow", "ChoiceAnswered",  "FolderChosen", "BrowseClicked",
                                   "Dropped",     "RootsFound",      "ReplaceClicked", "WorkerEnded",
                                   "RetryAnswered", "CloseAsked",    "LogOffQueried", "LogOffBlocked",
                                   "SessionEnding"};

void Explore(const MainWindowState& state, int depth, const std::string& path, int& steps)
{
    if (depth == 0) return;
    for (const MainWindowEvent& event : EveryEvent()) {
        const std::string here = path + " " + kEventNames[event.index()];
        const MainWindowStep step = Next(state, event);
        ++steps;
        ExpectLegal(step, here);
        if (::testing::Test::HasFailure()) return;
        Explore(step.state, depth - 1, here, steps);
    }
}

MainWindowState Ready(const FolderFacts& verdict = Facts(L"D:\\Game", true))
{
    MainWindowState state = Next(MainWindowState(), Initialized{}).state;
    state.verdict = verdict;
    return state;
}

Idle& IdleOf(MainWindowState& state)
{
    return std::get<Idle>(state.activity);
}

// Feeds the events in order; gives each step.
std::vector<MainWindowStep> Feed(MainWindowState state, const std::vector<MainWindowEvent>& events)
{
    std::vector<MainWindowStep> steps;
    for (const MainWindowEvent& event : events) {
        steps.push_back(Next(state, event));
        state = steps.back().state;
    }
    return steps;
}

} // namespace

// Every sequence of four events from the start, and from a window ready to replace: busy means
// not checking and no fresh choice, a log-off is blocked only for a worker, a close waits for it.
TEST(MainWindowState, EveryReachableStepIsLegal)
{
    int steps = 0;
    Explore(MainWindowState(), 4, "start:", steps);
    Explore(Ready(), 4, "ready:", steps);
    EXPECT_GT(steps, 0);
}

TEST(MainWindowState, TransitionsTheDialogReliesOn)
{
    MainWindowState checkingWithChoice = Ready();
    IdleOf(checkingWithChoice).checking = true;
    IdleOf(checkingWithChoice).choice = PendingChoice{false, checkingWithChoice.textVersion};
    MainWindowState replacing = Next(Ready(), ReplaceClicked{L"D:\\Game"}).state;
    MainWindowState kept = Ready();
    IdleOf(kept).outcome = StatusShown{StatusSuccess, L"done"};
    MainWindowState searching = Next(Ready(), SearchRequested{}).state;
    MainWindowState awaitingSaved = Next(MainWindowState(), Initialized{L"D:\\Game"}).state;

    const struct Row {
        const char* name;
        MainWindowState state;
        MainWindowEvent event;
        std::function<void(const MainWindowStep&)> check;
    } rows[] = {
        {"a click while checking with a choice replaces and forgets both", checkingWithChoice,
         ReplaceClicked{L"D:\\Game"},
         [](const MainWindowStep& s) {
             EXPECT_TRUE(s.state.Busy());
             EXPECT_FALSE(s.state.Checking());
             EXPECT_FALSE(s.state.ChoicePending());
             EXPECT_EQ(s.actions.run, Run::Replacement);
         }},
        {"a second click while replacing starts nothing", replacing, ReplaceClicked{L"D:\\Game"},
         [](const MainWindowStep& s) { EXPECT_EQ(s.actions.run, Run::Nothing); }},
        {"browse while replacing opens no picker", replacing, BrowseClicked{},
         [](const MainWindowStep& s) { EXPECT_FALSE(s.actions.openPicker); }},
        {"a drop while replacing asks nothing", replacing, Dropped{},
         [](const MainWindowStep& s) {
             EXPECT_FALSE(s.actions.askChoice);
             EXPECT_FALSE(s.state.ChoicePending());
         }},
        {"a text change while replacing counts but asks nothing", replacing, TextChanged{},
         [&](const MainWindowStep& s) {
             EXPECT_EQ(s.state.textVersion, replacing.textVersion + 1);
             EXPECT_FALSE(s.actions.askRefresh);
         }},
        {"a late answer during a replacement is dropped", replacing, RefreshAnswered{Facts(L"D:\\Game", false)},
         [](const MainWindowStep& s) { EXPECT_TRUE(s.state.verdict->valid); }},
        {"a log-off query while idle blocks nothing", Ready(), LogOffQueried{},
         [](const MainWindowStep& s) { EXPECT_FALSE(s.actions.blockLogOff); }},
        {"a log-off query while replacing blocks", replacing, LogOffQueried{},
         [](const MainWindowStep& s) { EXPECT_TRUE(s.actions.blockLogOff); }},
        {"a close while idle closes now", Ready(), CloseAsked{},
         [](const MainWindowStep& s) { EXPECT_TRUE(s.actions.close); }},
        {"a text change drops the kept outcome and asks again", kept, TextChanged{},
         [](const MainWindowStep& s) {
             EXPECT_FALSE(std::get<Idle>(s.state.activity).outcome);
             EXPECT_TRUE(s.actions.askRefresh);
         }},
        {"a refresh answer waits for a pending choice", checkingWithChoice, RefreshAnswered{Facts(L"D:\\A", true)},
         [](const MainWindowStep& s) {
             EXPECT_TRUE(s.state.Checking());
             EXPECT_EQ(s.state.verdict->folder, L"D:\\Game");
         }},
        {"a choice answer for an older text changes nothing", Next(checkingWithChoice, TextChanged{}).state,
         ChoiceAnswered{Facts(L"D:\\Dropped", true)},
         [](const MainWindowStep& s) {
             EXPECT_FALSE(s.actions.showFolder);
             EXPECT_FALSE(s.state.ChoicePending());
         }},
        {"a dropped folder shows as picked", checkingWithChoice, ChoiceAnswered{Facts(L"D:\\Dropped", true)},
         [](const MainWindowStep& s) {
             EXPECT_EQ(s.actions.showFolder, std::wstring(L"D:\\Dropped"));
             EXPECT_TRUE(s.actions.choseShownFolder);
         }},
        {"a drop that stands for no folder brings the box's verdict back", checkingWithChoice,
         ChoiceAnswered{Facts(L"", false)}, [](const MainWindowStep& s) { EXPECT_TRUE(s.actions.askRefresh); }},
        {"the detection's roots for the same text are asked about", searching, RootsFound{true},
         [](const MainWindowStep& s) {
             EXPECT_TRUE(s.actions.askChoice);
             EXPECT_TRUE(s.state.Detecting());
         }},
        {"the detection's roots give way to a typed text", Next(searching, TextChanged{}).state, RootsFound{true},
         [](const MainWindowStep& s) {
             EXPECT_FALSE(s.actions.askChoice);
             EXPECT_FALSE(s.state.Detecting());
         }},
        {"a saved folder that is no game root any more starts the search", awaitingSaved,
         RefreshAnswered{Facts(L"D:\\Game", false)},
         [](const MainWindowStep& s) {
             EXPECT_TRUE(s.actions.startSearch);
             EXPECT_TRUE(s.state.Detecting());
         }},
        {"a saved folder that is a game root ends the detection", awaitingSaved,
         RefreshAnswered{Facts(L"D:\\Game", true)},
         [](const MainWindowStep& s) {
             EXPECT_FALSE(s.actions.startSearch);
             EXPECT_FALSE(s.state.Detecting());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.check(Next(row.state, row.event));
    }
}

// A picked folder is saved once its verdict finds it valid, and only that folder.
TEST(MainWindowState, ChosenFolderIsSavedOnceFoundValid)
{
    const struct {
        FolderFacts verdict;
        bool saved;
    } cases[] = {
        {Facts(L"D:\\Picked", true), true},
        {Facts(L"D:\\Picked", false), false},
        {Facts(L"D:\\Typed", true), false},
    };
    for (const auto& c : cases) {
        const auto steps = Feed(Ready(), {FolderChosen{L"D:\\Picked"}, TextChanged{}, RefreshAnswered{c.verdict},
                                          RefreshAnswered{Facts(L"D:\\Picked", true)}});
        EXPECT_EQ(steps[2].actions.save.has_value(), c.saved) << c.verdict.folder.size();
        EXPECT_FALSE(steps[3].actions.save) << "saved for one verdict only";
    }
}

// A close while the replacement runs waits; its end then closes the window, without the
// completion dialog or the offer, and with the error box of a failure.
TEST(MainWindowState, CloseDuringTheReplacementWaitsThenCloses)
{
    for (const WorkerEnded& end : {Refused(), Succeeded()}) {
        const auto steps = Feed(Ready(), {ReplaceClicked{L"D:\\Game"}, CloseAsked{}, end});
        EXPECT_FALSE(steps[1].actions.close);
        EXPECT_TRUE(steps[1].state.Busy());
        const MainWindowActions& last = steps[2].actions;
        EXPECT_TRUE(last.close);
        EXPECT_FALSE(steps[2].state.Busy());
        EXPECT_FALSE(last.showCompletion);
        EXPECT_FALSE(last.offerRetry);
        EXPECT_EQ(last.errorBox.has_value(), !end.succeeded);
        EXPECT_EQ(last.save.has_value(), end.succeeded);
    }
}

// The same for the retry as administrator: offered after the refusal, then closed while the
// elevated copy runs.
TEST(MainWindowState, CloseDuringTheElevatedRetryWaitsThenCloses)
{
    for (const WorkerEnded& end : {Failed(L"no report"), Succeeded()}) {
        const auto steps =
            Feed(Ready(), {ReplaceClicked{L"D:\\Game"}, Refused(), RetryAnswered{true}, CloseAsked{}, end});
        EXPECT_EQ(steps[1].actions.offerRetry, std::wstring(L"refused"));
        EXPECT_FALSE(steps[1].actions.errorBox);
        EXPECT_EQ(steps[2].actions.run, Run::ElevatedRetry);
        EXPECT_FALSE(steps[3].actions.close);
        const MainWindowActions& last = steps[4].actions;
        EXPECT_TRUE(last.close);
        EXPECT_FALSE(last.showCompletion);
        EXPECT_FALSE(last.offerRetry) << "offered once per click";
        EXPECT_EQ(last.errorBox.has_value(), !end.succeeded);
        EXPECT_EQ(last.save, end.succeeded ? std::optional<std::wstring>(L"D:\\Game") : std::nullopt);
    }
}

// The retry declined at the prompt: the first failure stays, with no box; the offer closed: no retry.
TEST(MainWindowState, DeclinedOrRefusedRetryLeavesTheFirstFailure)
{
    const auto steps = Feed(Ready(), {ReplaceClicked{L"D:\\Game"}, Refused(), RetryAnswered{true}, Declined()});
    const Idle& after = std::get<Idle>(steps[3].state.activity);
    EXPECT_EQ(after.outcome, (StatusShown{StatusError, L"refused"}));
    EXPECT_FALSE(steps[3].actions.errorBox);
    EXPECT_FALSE(steps[3].actions.offerRetry);

    const auto no = Feed(Ready(), {ReplaceClicked{L"D:\\Game"}, Refused(), RetryAnswered{false}});
    EXPECT_EQ(no[2].actions.run, Run::Nothing);
    EXPECT_FALSE(no[2].state.Busy());
}

// A log-off while the worker runs: blocked once, the end of the session waits for the worker and
// closes the window after it; the block goes with the worker.
TEST(MainWindowState, LogOffDuringTheReplacementWaitsForTheWorker)
{
    const auto steps = Feed(Ready(), {ReplaceClicked{L"D:\\Game"}, LogOffQueried{}, LogOffBlocked{}, LogOffQueried{},
                                      SessionEnding{}, Succeeded()});
    EXPECT_TRUE(steps[1].actions.blockLogOff);
    EXPECT_FALSE(steps[3].actions.blockLogOff) << "blocked once";
    EXPECT_TRUE(steps[4].actions.waitForWorker);
    EXPECT_TRUE(steps[5].actions.unblockLogOff);
    EXPECT_TRUE(steps[5].actions.close);
    EXPECT_FALSE(steps[5].actions.showCompletion);
    // Without a block nothing is lifted.
    const auto unblocked = Feed(Ready(), {ReplaceClicked{L"D:\\Game"}, Succeeded()});
    EXPECT_FALSE(unblocked[1].actions.unblockLogOff);
}

// What the player sees: everything off and the wait cursor while replacing; 替换 off while
// checking, and a kept outcome stays on the status line; after a replacement 替换 waits for the verdict.
TEST(MainWindowState, ViewFollowsTheState)
{
    EXPECT_FALSE(ViewOf(MainWindowState()).drawn);

    const MainWindowView busy = ViewOf(Next(Ready(), ReplaceClicked{L"D:\\Game"}).state);
    EXPECT_FALSE(busy.browseEnabled || busy.folderEnabled);
    EXPECT_EQ(busy.replaceEnabled, false);
    EXPECT_TRUE(busy.waitCursor);
    EXPECT_EQ(busy.status, (StatusShown{StatusNeutral, L"正在替换配置文件…"}));
    EXPECT_EQ(std::wstring(busy.replaceCaption), L"替换中…");

    MainWindowState checking = Next(Ready(), CheckIsSlow{}).state;
    EXPECT_EQ(ViewOf(checking).replaceEnabled, false);
    EXPECT_EQ(ViewOf(checking).status, (StatusShown{StatusNeutral, L"正在检查目录…"}));
    IdleOf(checking).outcome = StatusShown{StatusSuccess, L"done"};
    EXPECT_EQ(ViewOf(checking).status, (StatusShown{StatusSuccess, L"done"}));

    // The outcome gives way to the player's change, but its text stays until the new verdict.
    const auto typed = Feed(checking, {TextChanged{}, RefreshAnswered{Facts(L"D:\\Typed", false)}});
    EXPECT_FALSE(ViewOf(typed[0].state).status);
    EXPECT_EQ(ViewOf(typed[1].state).status, (StatusShown{StatusError, L"not a game root"}));

    const MainWindowView ready = ViewOf(Ready());
    EXPECT_EQ(ready.replaceEnabled, true);
    EXPECT_EQ(ready.sourceLine, std::wstring(L"程序同目录文件 · 2.5 KB"));
    EXPECT_EQ(ViewOf(Ready(Facts(L"D:\\Game", true, false))).replaceEnabled, false);

    const auto steps = Feed(Ready(), {ReplaceClicked{L"D:\\Game"}, Succeeded(), RefreshAnswered{Facts(L"D:\\Game", true)}});
    EXPECT_EQ(ViewOf(steps[1].state).replaceEnabled, false);
    EXPECT_TRUE(ViewOf(steps[1].state).browseEnabled);
    EXPECT_FALSE(PlacesFocus(steps[0].state, steps[1].state));
    EXPECT_TRUE(PlacesFocus(steps[1].state, steps[2].state));
    EXPECT_EQ(ViewOf(steps[2].state).replaceEnabled, true);
    EXPECT_EQ(ViewOf(steps[2].state).status, (StatusShown{StatusSuccess, L"替换完成，请登录游戏调整称号设置。"}));
}

// What the verdict's facts show: a start inside an archive says to extract, a game file that is
// the prepared copy already says so with 替换 still on, a path inside the game root is ready, and
// a folder above it is named with its root.
TEST(MainWindowState, VerdictsInThePlayersTerms)
{
    FolderFacts archive = Facts(L"D:\\Game", true, false);
    archive.runsFromArchive = true;
    FolderFacts replaced = Facts(L"D:\\Game", true);
    replaced.alreadyReplaced = true;
    FolderFacts inside = Facts(L"D:\\Game\\crossfire.exe", true);
    inside.root = L"D:\\Game";
    FolderFacts above = Facts(L"D:\\", false);
    above.reason = L"这是游戏根目录的上一级。游戏根目录是：D:\\Game";
    const std::wstring size = L"程序同目录文件 · 2.5 KB";

    const struct {
        const char* name;
        FolderFacts verdict;
        StatusShown status;
        std::wstring sourceLine;
        bool replaceEnabled;
    } rows[] = {
        {"inside an archive", archive,
         {StatusError, L"程序正在压缩包中运行。请先将压缩包全部解压到一个文件夹，再运行解压后的 Varnelle.exe。"},
         L"程序在压缩包中：请先全部解压", false},
        {"a missing TXT elsewhere", Facts(L"D:\\Game", true, false),
         {StatusError, L"缺少 Option_SocialFunctionControl.txt，请将压缩包中的原文件放到程序同目录。"},
         L"文件缺失：请将 TXT 与程序放在同一目录", false},
        {"already replaced", replaced,
         {StatusReady, L"游戏中的配置文件已是替换后的版本，可直接登录游戏调整称号设置。"}, size, true},
        {"a path inside the root", inside, {StatusReady, L"目录已就绪，请先关闭游戏，再点击「替换」。"}, size, true},
        {"the folder above the root", above, {StatusError, above.reason}, size, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const MainWindowView view = ViewOf(Ready(row.verdict));
        EXPECT_EQ(view.status, row.status);
        EXPECT_EQ(view.sourceLine, row.sourceLine);
        EXPECT_EQ(view.replaceEnabled, row.replaceEnabled);
    }
}

// A path inside the game root: the replacement, the retry and the profile use the root; a picked
// path shows the root in the box, a typed one keeps what was typed.
TEST(MainWindowState, APathInsideTheRootStandsForTheRoot)
{
    FolderFacts inside = Facts(L"D:\\Game\\rez\\UI", true);
    inside.root = L"D:\\Game";
    const std::optional<std::wstring> root = std::wstring(L"D:\\Game");

    const auto typed = Feed(Ready(), {TextChanged{}, RefreshAnswered{inside}, ReplaceClicked{inside.folder}, Succeeded()});
    EXPECT_FALSE(typed[1].actions.showFolder) << "typed text stays";
    EXPECT_FALSE(typed[1].actions.save);
    EXPECT_EQ(std::get<Replacing>(typed[2].state.activity).folder, *root);
    EXPECT_EQ(typed[3].actions.save, root);

    const auto retried = Feed(Ready(inside), {ReplaceClicked{inside.folder}, Refused(), RetryAnswered{true}});
    EXPECT_EQ(std::get<Replacing>(retried[2].state.activity).folder, *root);

    const auto picked = Feed(Ready(), {FolderChosen{inside.folder}, TextChanged{}, RefreshAnswered{inside}});
    EXPECT_EQ(picked[2].actions.showFolder, root);
    EXPECT_FALSE(picked[2].actions.choseShownFolder);
    EXPECT_EQ(picked[2].actions.save, root);

    // The root itself is shown as it is.
    const auto pickedRoot = Feed(Ready(), {FolderChosen{*root}, TextChanged{}, RefreshAnswered{Facts(*root, true)}});
    EXPECT_FALSE(pickedRoot[2].actions.showFolder);
    EXPECT_EQ(pickedRoot[2].actions.save, root);
}

// The detection that found nothing says so while the box is empty and untouched; a box the player
// cleared gets the prompt, and a saved folder that is no game root keeps its reason.
TEST(MainWindowState, DetectionThatFoundNothingSaysSo)
{
    const std::wstring foundNothing = L"没有自动找到穿越火线。请点击「选择目录」，选择游戏根目录（包含 rez 文件夹）。";
    const std::wstring prompt = L"请先选择游戏根目录。";
    const std::wstring checking = L"正在检查目录…";
    const std::vector<MainWindowEvent> emptyStart = {Initialized{}, TextChanged{}, RefreshAnswered{Facts(L"", false)},
                                                     SearchRequested{}};
    const auto then = [](std::vector<MainWindowEvent> events, const std::vector<MainWindowEvent>& more) {
        events.insert(events.end(), more.begin(), more.end());
        return events;
    };
    const struct {
        const char* name;
        std::vector<MainWindowEvent> events;
        std::wstring status;
    } rows[] = {
        {"searching, quick", emptyStart, prompt},
        {"nothing found", then(emptyStart, {RootsFound{false}}), foundNothing},
        {"searching, slow", then(emptyStart, {CheckIsSlow{}}), checking},
        {"a late first verdict while the slow search runs", then(emptyStart, {CheckIsSlow{}, RefreshAnswered{Facts(L"", false)}}),
         checking},
        {"nothing found after a slow search", then(emptyStart, {CheckIsSlow{}, RootsFound{false}, RefreshAnswered{Facts(L"", false)}}),
         foundNothing},
        {"the found root failed its last check",
         then(emptyStart, {RootsFound{true}, ChoiceAnswered{Facts(L"", false)}}), foundNothing},
        {"the player typed and cleared the box",
         then(emptyStart, {RootsFound{false}, TextChanged{}, RefreshAnswered{Facts(L"", false)}, TextChanged{},
                           RefreshAnswered{Facts(L"", false)}}),
         prompt},
        {"the player cleared the box during the search",
         then(emptyStart, {TextChanged{}, RefreshAnswered{Facts(L"", false)}, RootsFound{false}}), prompt},
        {"a saved folder that is no game root keeps its reason",
         {Initialized{L"D:\\Game"}, TextChanged{}, RefreshAnswered{Facts(L"D:\\Game", false)}, RootsFound{false}},
         L"not a game root"},
        {"a missing source file comes first",
         {Initialized{}, TextChanged{}, RefreshAnswered{Facts(L"", false, false)}, SearchRequested{}, RootsFound{false}},
         L"缺少 Option_SocialFunctionControl.txt，请将压缩包中的原文件放到程序同目录。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<MainWindowStep> steps = Feed(MainWindowState(), row.events);
        const MainWindowView view = ViewOf(steps.back().state);
        ASSERT_TRUE(view.status);
        EXPECT_EQ(view.status->text, row.status);
        EXPECT_EQ(view.status->kind, row.status == L"not a game root" || row.status.rfind(L"缺少", 0) == 0
                                         ? StatusError
                                         : StatusNeutral);
    }
}

// 替换 is the default while the folder is ready, 选择目录 otherwise; the focus goes to 替换 at the
// step where the folder becomes ready: at the start, after a slow check, a pick, a drop, the
// detection's choice and a replacement's end, and not while it stays ready.
TEST(MainWindowState, DefaultAndFocusFollowTheReadyFolder)
{
    const MainWindowState start;
    const MainWindowState notReady = Ready(Facts(L"D:\\Other", false));
    const auto B = DefaultButton::Browse;
    const auto R = DefaultButton::Replace;
    const struct {
        const char* name;
        MainWindowState from;
        std::vector<MainWindowEvent> events;
        std::vector<DefaultButton> defaults; // after each event
        int becomesReadyAt;                  // the step, or -1
    } cases[] = {
        {"a ready start", start, {Initialized{L"D:\\Game"}, RefreshAnswered{Facts(L"D:\\Game", true)}}, {B, R}, 1},
        {"a start that is not ready", start, {Initialized{L"D:\\Game"}, RefreshAnswered{Facts(L"D:\\Game", false)}},
         {B, B}, -1},
        {"the TXT is missing", start, {Initialized{}, RefreshAnswered{Facts(L"D:\\Game", true, false)}}, {B, B}, -1},
        {"a slow check", Ready(), {TextChanged{}, CheckIsSlow{}, RefreshAnswered{Facts(L"D:\\Game", true)}}, {R, B, R}, 2},
        {"typing on in a ready folder", Ready(), {TextChanged{}, RefreshAnswered{Facts(L"D:\\Game\\", true)}}, {R, R}, -1},
        {"a picked folder", notReady,
         {BrowseClicked{}, FolderChosen{L"D:\\Game"}, TextChanged{}, RefreshAnswered{Facts(L"D:\\Game", true)}},
         {B, B, B, R}, 3},
        {"a drop", notReady,
         {Dropped{}, ChoiceAnswered{Facts(L"D:\\Game", true)}, TextChanged{}, RefreshAnswered{Facts(L"D:\\Game", true)}},
         {B, B, B, R}, 3},
        {"the detection's choice", Next(start, Initialized{}).state,
         {SearchRequested{}, RootsFound{true}, ChoiceAnswered{Facts(L"D:\\Game", true)}, TextChanged{},
          RefreshAnswered{Facts(L"D:\\Game", true)}},
         {B, B, B, B, R}, 4},
        {"a replacement's end", Ready(), {ReplaceClicked{L"D:\\Game"}, Succeeded(), RefreshAnswered{Facts(L"D:\\Game", true)}},
         {B, B, R}, 2},
        {"a folder that stops being ready", Ready(), {TextChanged{}, RefreshAnswered{Facts(L"D:\\Gam", false)}}, {R, B}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto steps = Feed(c.from, c.events);
        MainWindowState before = c.from;
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            EXPECT_EQ(ViewOf(steps[i].state).defaultButton, c.defaults[i]);
            EXPECT_EQ(BecomesReady(before, steps[i].state), static_cast<int>(i) == c.becomesReadyAt);
            before = steps[i].state;
        }
    }
}
