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
    bool runsFromArchive = false; // the source is missing because the program runs inside an archive
    std::wstring folder; // the folder text checked, or the folder a drop or the detection chose
    bool valid = false;  // the folder is a game root or lies in one
    std::wstring root;   // valid: that game root, which the replacement and the profile use
    bool alreadyReplaced = false; // valid: the game's file is the prepared copy already
    std::wstring reason; // why it is not valid
};

// What the main dialog asks the file system.
struct FileQuestion {
    enum Kind {
        CheckFolder,   // the source file, and the game root `text` names: itself, or the one it lies in
        DroppedItem,   // the folder a dropped item stands for: the game root it lies in, itself, or
                       // the folder holding it
        FirstGameRoot, // the first of `roots` that is a game root
    };
    Kind kind = CheckFolder;
    std::wstring source;
    std::wstring text;
    std::vector<std::wstring> roots;
};

// Answers the question on the calling thread.
FolderFacts AnswerQuestion(const FileQuestion& question);

// The dialog's questions to the file system, answered on worker threads so that a slow or dead
// drive never holds up the window. Each lane keeps at most one question waiting to be answered:
// a newer question replaces the waiting one, and the answer to a question that a newer one of its
// lane has replaced is dropped. A lookup that hangs holds up only the later questions about the
// same drive or share, which could not be answered sooner anyway; a question about another drive
// gets a thread of its own. The threads are few (see the limit in the source) and a worker ends
// once it has had nothing to do for a moment, so none waits while the window is at rest.
class FileQuestions {
public:
    enum Lane { Refresh, Choice, LaneCount };

    FileQuestions() = default;
    // Waits for the workers, a few seconds at most: a process that ends under a thread busy in the
    // file system can hang in Wine, but a drive that never answers must not hold the close.
    ~FileQuestions();
    FileQuestions(const FileQuestions&) = delete;
    FileQuestions& operator=(const FileQuestions&) = delete;

    // After each answer nobody waits for, `message` is posted to `window` (none once it is null).
    void Notify(HWND window, UINT message);
    // Queues the question; returns its ticket. An answer of the lane not yet taken is dropped.
    uint64_t Ask(Lane lane, FileQuestion question);
    // Waits up to ms, without handling messages, for the answer to `ticket` and takes it. Returns
    // at once when the question waits behind a lookup that has already taken longer than ms.
    bool WaitFor(Lane lane, uint64_t ticket, DWORD ms, FolderFacts& facts);
    // Takes the lane's answer when it answers the lane's latest question and is not yet taken.
    bool Take(Lane lane, FolderFacts& facts);
    // Worker threads that exist now, answering or lingering; for tests.
    size_t WorkerCount() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
