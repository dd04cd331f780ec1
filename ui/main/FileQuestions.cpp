#include "FileQuestions.h"

#include <memory>
#include <optional>

#include "Directories.h"
#include "FileSystem.h"

namespace {

// Bounds the wait for the worker when the dialog goes.
const DWORD kWorkerWaitMs = 3000;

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
        facts.folder = question.text;
        facts.valid = LocateOptionDirectory(question.text, facts.reason);
        break;
    }
    case FileQuestion::DroppedItem: {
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

// Shared by the owner and its worker, so that a worker outliving the owner still works on live
// memory. Every field is guarded by `lock`.
struct FileQuestions::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT; // a question queued, an answer stored, or stop
    struct LaneState {
        uint64_t latest = 0; // ticket of the lane's newest question
        std::optional<FileQuestion> waiting;
        uint64_t waitingTicket = 0;
        std::optional<FolderFacts> answer; // the answer to `latest`, until taken
    };
    LaneState lanes[LaneCount];
    uint64_t nextTicket = 0;
    HWND window = nullptr;
    UINT message = 0;
    bool stop = false;
};

namespace {

class Locked {
public:
    explicit Locked(SRWLOCK& lock) : m_lock(lock) { ::AcquireSRWLockExclusive(&m_lock); }
    ~Locked() { ::ReleaseSRWLockExclusive(&m_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SRWLOCK& m_lock;
};

// Answers the questions in the order they were asked across the lanes.
void AnswerQuestions(FileQuestions::State& state)
{
    for (;;) {
        FileQuestion question;
        int lane = -1;
        uint64_t ticket = 0;
        {
            Locked locked(state.lock);
            for (;;) {
                if (state.stop) return;
                for (int i = 0; i < FileQuestions::LaneCount; ++i) {
                    auto& l = state.lanes[i];
                    if (l.waiting && (lane < 0 || l.waitingTicket < ticket)) {
                        lane = i;
                        ticket = l.waitingTicket;
                    }
                }
                if (lane >= 0) break;
                ::SleepConditionVariableSRW(&state.changed, &state.lock, INFINITE, 0);
            }
            question = std::move(*state.lanes[lane].waiting);
            state.lanes[lane].waiting.reset();
        }
        std::optional<FolderFacts> facts;
        try {
            facts = AnswerQuestion(question);
        } catch (...) {
            // Only allocation fails here; the lane's next question asks again.
        }
        Locked locked(state.lock);
        if (facts && state.lanes[lane].latest == ticket) {
            state.lanes[lane].answer = std::move(facts);
            ::WakeAllConditionVariable(&state.changed);
            if (state.window) ::PostMessageW(state.window, state.message, 0, 0);
        }
    }
}

DWORD WINAPI QuestionThread(void* parameter)
{
    // A question about an empty card reader or CD drive gets an error code, never a system box.
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
    const std::unique_ptr<std::shared_ptr<FileQuestions::State>> owned(
        static_cast<std::shared_ptr<FileQuestions::State>*>(parameter));
    try {
        AnswerQuestions(**owned);
    } catch (...) {
        // An exception leaving a thread ends the process; the dialog then shows "checking" until
        // its next question.
    }
    return 0;
}

} // namespace

FileQuestions::~FileQuestions()
{
    if (!m_state) return;
    {
        Locked locked(m_state->lock);
        m_state->stop = true;
        m_state->window = nullptr;
        ::WakeAllConditionVariable(&m_state->changed);
    }
    if (m_thread) {
        ::WaitForSingleObject(m_thread, kWorkerWaitMs);
        ::CloseHandle(m_thread);
    }
}

void FileQuestions::Notify(HWND window, UINT message)
{
    if (!m_state) m_state = std::make_shared<State>();
    Locked locked(m_state->lock);
    m_state->window = window;
    m_state->message = message;
}

uint64_t FileQuestions::Ask(Lane lane, FileQuestion question)
{
    if (!m_state) m_state = std::make_shared<State>();
    uint64_t ticket = 0;
    {
        Locked locked(m_state->lock);
        State::LaneState& l = m_state->lanes[lane];
        ticket = ++m_state->nextTicket;
        l.latest = ticket;
        l.waiting = std::move(question);
        l.waitingTicket = ticket;
        l.answer.reset();
        ::WakeAllConditionVariable(&m_state->changed);
    }
    if (!m_thread) {
        auto* parameter = new std::shared_ptr<State>(m_state);
        m_thread = ::CreateThread(nullptr, 0, QuestionThread, parameter, 0, nullptr);
        if (!m_thread) {
            delete parameter;
            // No thread to spare: answer here rather than not at all.
            Locked locked(m_state->lock);
            State::LaneState& l = m_state->lanes[lane];
            if (l.waiting) {
                FileQuestion now = std::move(*l.waiting);
                l.waiting.reset();
                try {
                    l.answer = AnswerQuestion(now);
                } catch (...) {
                    // Left unanswered, as on the worker.
                }
            }
        }
    }
    return ticket;
}

bool FileQuestions::WaitFor(Lane lane, uint64_t ticket, DWORD ms, FolderFacts& facts)
{
    if (!m_state) return false;
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    Locked locked(m_state->lock);
    State::LaneState& l = m_state->lanes[lane];
    for (;;) {
        if (l.latest != ticket) return false;
        if (l.answer) {
            facts = std::move(*l.answer);
            l.answer.reset();
            return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return false;
        ::SleepConditionVariableSRW(&m_state->changed, &m_state->lock, static_cast<DWORD>(deadline - now), 0);
    }
}

bool FileQuestions::Take(Lane lane, FolderFacts& facts)
{
    if (!m_state) return false;
    Locked locked(m_state->lock);
    State::LaneState& l = m_state->lanes[lane];
    if (!l.answer) return false;
    facts = std::move(*l.answer);
    l.answer.reset();
    return true;
}
