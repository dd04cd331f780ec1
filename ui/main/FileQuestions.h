#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the main dialog learns about the files it shows.
struct FolderFacts {
    bool sourcePresent = false;
    uint64_t sourceSize = 0;
    std::wstring folder; // the folder text checked, or the folder a drop or the detection chose
    bool valid = false;  // the folder is a game root
    std::wstring reason; // why it is not
};

// What the main dialog asks the file system.
struct FileQuestion {
    enum Kind {
        CheckFolder,   // the source file, and whether `text` names a game root
        DroppedItem,   // the folder a dropped item stands for: itself, or the folder holding it
        FirstGameRoot, // the first of `roots` that is a game root
    };
    Kind kind = CheckFolder;
    std::wstring source;
    std::wstring text;
    std::vector<std::wstring> roots;
};

// Answers the question on the calling thread.
FolderFacts AnswerQuestion(const FileQuestion& question);

// The dialog's questions to the file system, answered on one worker thread so that a slow or
// dead drive never holds up the window. Each lane keeps at most one question waiting behind the
// one being answered: a newer question replaces the waiting one, and the answer to a question
// that a newer one of its lane has replaced is dropped. So lookups that hang never pile up
// threads.
class FileQuestions {
public:
    enum Lane { Refresh, Choice, LaneCount };

    FileQuestions() = default;
    // Waits for the worker, a few seconds at most: a process that ends under a thread busy in the
    // file system can hang in Wine, but a drive that never answers must not hold the close.
    ~FileQuestions();
    FileQuestions(const FileQuestions&) = delete;
    FileQuestions& operator=(const FileQuestions&) = delete;

    // After each answer, `message` is posted to `window` (none once the window is null).
    void Notify(HWND window, UINT message);
    // Queues the question; returns its ticket.
    uint64_t Ask(Lane lane, FileQuestion question);
    // Waits up to ms, without handling messages, for the answer to `ticket` and takes it.
    bool WaitFor(Lane lane, uint64_t ticket, DWORD ms, FolderFacts& facts);
    // Takes the lane's answer when it answers the lane's latest question and is not yet taken.
    bool Take(Lane lane, FolderFacts& facts);

    struct State;

private:
    std::shared_ptr<State> m_state;
    HANDLE m_thread = nullptr;
};
