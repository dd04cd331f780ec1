#include "FileQuestions.h"

#include <cwctype>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "Directories.h"
#include "FileSystem.h"
#include "GameRootLocator.h"
#include "Handle.h"
#include "ReplaceConfig.h"
#include "ReplacedCopy.h"
#include "SrwLock.h"
#include "Thread.h"
#include "UnpackerFolder.h"

namespace {

// Bounds the wait for the workers when the dialog goes.
const DWORD kWorkerWaitMs = 3000;
// Threads at most: each drive or share that hangs keeps one, and a thread costs memory.
const size_t kMaxWorkers = 4;
// How long an idle worker waits for the next question before it ends; a typist's next keystroke
// usually comes sooner.
const DWORD kLingerMs = 400;

// The drive or share the question's lookups go to: "C:" or "\\server\share", in upper case; empty
// for a relative path (the current drive) and for the detection's roots (fixed drives only).
std::wstring DriveOf(const FileQuestion& question)
{
    std::wstring text = question.text;
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        text = L"\\\\" + text.substr(8);
    } else if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0) {
        text = text.substr(4);
    }
    size_t end = 0;
    if (text.size() >= 2 && text[1] == L':') {
        end = 2;
    } else if (text.size() > 2 && (text[0] == L'\\' || text[0] == L'/') && (text[1] == L'\\' || text[1] == L'/')) {
        // Past the server's and the share's names.
        end = 2;
        for (int part = 0; part < 2 && end < text.size(); ++part) {
            const size_t slash = text.find_first_of(L"\\/", end + (part == 0 ? 0 : 1));
            end = slash == std::wstring::npos ? text.size() : slash;
        }
    }
    std::wstring drive = text.substr(0, end);
    for (wchar_t& c : drive) c = static_cast<wchar_t>(std::towupper(c));
    return drive;
}

} // namespace

FolderFacts AnswerQuestion(const FileQuestion& question)
{
    FolderFacts facts;
    switch (question.kind) {
    case FileQuestion::CheckFolder: {
        FileSystem::PathStatus status;
        facts.sourcePresent =
            FileSystem::QueryStatus(question.source, status) == 0 && status.kind == FileSystem::PathKind::File;
        facts.sourceSize = status.size;
        // Explorer and the archivers run an exe from inside an archive without the files beside it.
        if (!facts.sourcePresent) {
            facts.runsFromArchive = RunsFromUnpackerFolder(FileSystem::ParentPath(question.source), UserTempDirectory());
        }
        facts.folder = question.text;
        const RootLocation location = LocateGameRoot(question.text, FileSystemQuestions());
        facts.valid = location.finding == RootFinding::Root;
        if (!facts.valid) {
            facts.reason = location.message;
            break;
        }
        facts.root = location.root;
        const std::wstring gameFile =
            FileSystem::AppendPath(FileSystem::AppendPath(facts.root, kOptionFolder), kConfigFileName);
        facts.alreadyReplaced = facts.sourcePresent && IsAlreadyReplaced(question.source, gameFile);
        break;
    }
    case FileQuestion::DroppedItem: {
        const RootLocation location = LocateGameRoot(question.text, FileSystemQuestions());
        if (location.finding == RootFinding::Root) {
            facts.folder = location.root;
            break;
        }
        FileSystem::PathStatus status;
        const bool folder =
            FileSystem::QueryStatus(question.text, status) == 0 && status.kind == FileSystem::PathKind::Directory;
        facts.folder = folder ? question.text : FileSystem::ParentPath(question.text);
        break;
    }
    case FileQuestion::FirstGameRoot:
        for (const std::wstring& root : question.roots) {
            std::wstring reason;
            if (LocateOptionDirectory(root, reason)) {
                facts.folder = root;
                facts.valid = true;
                break;
            }
        }
        break;
    }
    return facts;
}

// Shared by the owner and its workers, so that a worker outliving the owner still works on live
// memory. Every field is guarded by `lock`.
struct FileQuestions::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE work = CONDITION_VARIABLE_INIT;     // a question queued, or stop
    CONDITION_VARIABLE answered = CONDITION_VARIABLE_INIT; // an answer stored for a waiting owner
    struct LaneState {
        uint64_t latest = 0; // ticket of the lane's newest question
        std::optional<FileQuestion> waiting;
        std::wstring waitingDrive;
        uint64_t waitingTicket = 0;
        std::optional<FolderFacts> answer; // the answer to `latest`, until taken
        bool ownerWaits = false;            // WaitFor sleeps for `latest`: no message needed
    };
    struct Worker {
        Handle thread;
        bool answering = false;
        int lane = 0;
        uint64_t ticket = 0;
        std::wstring drive;
        ULONGLONG since = 0; // when the answer began
    };
    LaneState lanes[LaneCount];
    std::list<Worker> workers;
    size_t idle = 0; // workers waiting for a question
    uint64_t nextTicket = 0;
    HWND window = nullptr;
    UINT message = 0;
    bool stop = false;
};

namespace {

using State = FileQuestions::State;

const State::Worker* AnsweringOn(const State& state, const std::wstring& drive)
{
    for (const State::Worker& w : state.workers) {
        if (w.answering && w.drive == drive) return &w;
    }
    return nullptr;
}

// The lane whose waiting question comes first and may start now, or -1: a question about a
// drive that another question is still asking waits for it, as its lookups would.
int NextLane(const State& state)
{
    int lane = -1;
    for (int i = 0; i < FileQuestions::LaneCount; ++i) {
        const State::LaneState& l = state.lanes[i];
        if (!l.waiting || AnsweringOn(state, l.waitingDrive)) continue;
        if (lane < 0 || l.waitingTicket < state.lanes[lane].waitingTicket) lane = i;
    }
    return lane;
}

// Under the lock: the worker is gone from the list, so a question asked from now on finds a
// thread or makes one.
void Leave(State& state, const State::Worker& self)
{
    for (auto it = state.workers.begin(); it != state.workers.end(); ++it) {
        if (&*it != &self) continue;
        state.workers.erase(it);
        return;
    }
}

// Answers questions until none has come for a moment, then ends.
void AnswerQuestions(State& state, State::Worker& self)
{
    bool lingered = false;
    while (!state.stop) {
        const int lane = NextLane(state);
        if (lane < 0) {
            if (lingered) break;
            ++state.idle;
            lingered = !::SleepConditionVariableSRW(&state.work, &state.lock, kLingerMs, 0);
            --state.idle;
            continue;
        }
        lingered = false;
        State::LaneState& l = state.lanes[lane];
        // NextLane chose a lane with a waiting question.
        if (!l.waiting) break;
        FileQuestion question = std::move(*l.waiting);
        l.waiting.reset();
        self.answering = true;
        self.lane = lane;
        self.ticket = l.waitingTicket;
        self.drive = std::move(l.waitingDrive);
        self.since = ::GetTickCount64();

        ::ReleaseSRWLockExclusive(&state.lock);
        std::optional<FolderFacts> facts;
        try {
            facts = AnswerQuestion(question);
        } catch (...) {
            // Only allocation fails here; the lane's next question asks again.
        }
        ::AcquireSRWLockExclusive(&state.lock);

        self.answering = false;
        if (facts && l.latest == self.ticket) {
            l.answer = std::move(facts);
            if (l.ownerWaits) {
                ::WakeAllConditionVariable(&state.answered);
            } else if (state.window) {
                ::PostMessageW(state.window, state.message, 0, 0);
            }
        }
    }
    Leave(state, self);
}

// A question's thread: it needs the lock to begin, so its handle is in place before it can end.
void AnswerOnThread(const std::shared_ptr<State>& state, State::Worker* self)
{
    SrwExclusive locked(state->lock);
    AnswerQuestions(*state, *self);
}

// Under the lock: hands the waiting questions to an idle worker, or to a new one while the limit
// allows. False when a question that could start has no thread and none can be made.
bool StartWorkers(const std::shared_ptr<State>& state)
{
    const int lane = NextLane(*state);
    if (lane < 0) return true;
    if (state->idle > 0) {
        ::WakeAllConditionVariable(&state->work);
        return true;
    }
    if (state->workers.size() >= kMaxWorkers) return true;
    state->workers.emplace_back();
    State::Worker* self = &state->workers.back();
    Handle thread = StartThread([state, self] { AnswerOnThread(state, self); });
    if (!thread) {
        state->workers.pop_back();
        return !state->workers.empty();
    }
    self->thread = std::move(thread);
    return true;
}

// Under the lock: whether the lane's question waits behind a lookup that has already taken
// longer than ms, so that a wait of ms cannot see its answer.
bool HeldUp(const State& state, const State::LaneState& l, DWORD ms)
{
    if (!l.waiting) return false;
    const ULONGLONG now = ::GetTickCount64();
    const State::Worker* ahead = AnsweringOn(state, l.waitingDrive);
    if (ahead) return now - ahead->since >= ms;
    if (state.idle > 0 || state.workers.size() < kMaxWorkers) return false;
    for (const State::Worker& w : state.workers) {
        if (!w.answering || now - w.since < ms) return false;
    }
    return true;
}

} // namespace

FileQuestions::~FileQuestions()
{
    if (!m_state) return;
    std::vector<Handle> threads;
    {
        SrwExclusive locked(m_state->lock);
        m_state->stop = true;
        m_state->window = nullptr;
        ::WakeAllConditionVariable(&m_state->work);
        for (const State::Worker& w : m_state->workers) {
            Handle copy = WaitHandleOf(w.thread.Get());
            if (!copy) continue;
            // Nobody wants the answer: a lookup that can be called off ends sooner.
            if (w.answering) ::CancelSynchronousIo(w.thread.Get());
            threads.push_back(std::move(copy));
        }
    }
    WaitForThreads(threads, kWorkerWaitMs);
}

void FileQuestions::Notify(HWND window, UINT message)
{
    if (!m_state) m_state = std::make_shared<State>();
    SrwExclusive locked(m_state->lock);
    m_state->window = window;
    m_state->message = message;
}

uint64_t FileQuestions::Ask(Lane lane, FileQuestion question)
{
    if (!m_state) m_state = std::make_shared<State>();
    uint64_t ticket = 0;
    std::wstring drive = DriveOf(question);
    {
        SrwExclusive locked(m_state->lock);
        State::LaneState& l = m_state->lanes[lane];
        ticket = ++m_state->nextTicket;
        l.latest = ticket;
        l.waiting = std::move(question);
        l.waitingDrive = std::move(drive);
        l.waitingTicket = ticket;
        // An answer nobody took belongs to an older question.
        l.answer.reset();
        for (const State::Worker& w : m_state->workers) {
            // Its answer is no longer wanted: a lookup that can be called off frees the thread.
            if (w.answering && w.lane == lane) ::CancelSynchronousIo(w.thread.Get());
        }
        if (StartWorkers(m_state)) return ticket;
    }
    // No thread to spare: answer here rather than not at all.
    std::optional<FileQuestion> now;
    {
        SrwExclusive locked(m_state->lock);
        State::LaneState& l = m_state->lanes[lane];
        if (l.latest == ticket && l.waiting) {
            now = std::move(l.waiting);
            l.waiting.reset();
        }
    }
    if (!now) return ticket;
    std::optional<FolderFacts> facts;
    try {
        facts = AnswerQuestion(*now);
    } catch (...) {
        // Left unanswered, as on a worker.
    }
    SrwExclusive locked(m_state->lock);
    State::LaneState& l = m_state->lanes[lane];
    if (facts && l.latest == ticket) l.answer = std::move(facts);
    return ticket;
}

bool FileQuestions::WaitFor(Lane lane, uint64_t ticket, DWORD ms, FolderFacts& facts)
{
    if (!m_state) return false;
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    SrwExclusive locked(m_state->lock);
    State::LaneState& l = m_state->lanes[lane];
    for (;;) {
        if (l.latest != ticket) return false;
        if (l.answer) {
            facts = std::move(*l.answer);
            l.answer.reset();
            return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline || HeldUp(*m_state, l, ms)) return false;
        l.ownerWaits = true;
        ::SleepConditionVariableSRW(&m_state->answered, &m_state->lock, static_cast<DWORD>(deadline - now), 0);
        l.ownerWaits = false;
    }
}

bool FileQuestions::Take(Lane lane, FolderFacts& facts)
{
    if (!m_state) return false;
    SrwExclusive locked(m_state->lock);
    State::LaneState& l = m_state->lanes[lane];
    if (!l.answer) return false;
    facts = std::move(*l.answer);
    l.answer.reset();
    return true;
}

size_t FileQuestions::WorkerCount() const
{
    if (!m_state) return 0;
    SrwExclusive locked(m_state->lock);
    return m_state->workers.size();
}
