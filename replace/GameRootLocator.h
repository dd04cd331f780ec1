#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The game root that a path one step off names: a file or folder inside a game root counts as
// that root, and a folder that holds exactly one game root directly inside names it. A game root
// is a folder in which rez\UI\Scripts\Option is a folder. Each step up or down is one question
// about one path, asked through FolderQuestions, so that a caller can route each question to
// wherever it asks the file system. It never searches: it climbs at most to the root of the
// path's drive or share, and looks only one level down, into a bounded number of folders.

// One answer about a path: code 0 and whether it leads to a folder, or the system's code.
struct PathAnswer {
    uint32_t code = 0;
    bool isDirectory = false;
};

struct FolderQuestions {
    // What the path leads to, links followed.
    std::function<PathAnswer(const std::wstring& path)> ask;
    // The names of the folders directly inside `folder`, at most `limit` of them (in the order
    // the file system lists them): 0, or the system's code.
    std::function<uint32_t(const std::wstring& folder, size_t limit, std::vector<std::wstring>& names)> listFolders;
};

// Both answered on the calling thread by the file system: FileSystem::QueryStatus, and
// FindFirstFileExW in the long-path form.
FolderQuestions FileSystemQuestions();

enum class RootFinding {
    Root,      // the path is a game root or lies in one: `root`
    AboveRoot, // a folder holding exactly one game root directly inside: `root`, for the text only
    NoGame,    // an existing folder (or file) with no game root around it
    Failed,    // the path cannot be looked at: `code` is the system's (0 for an empty text)
};

struct RootLocation {
    RootFinding finding = RootFinding::NoGame;
    std::wstring root;    // Root and AboveRoot: absolute, normalised, without trailing separator
    uint32_t code = 0;    // Failed
    std::wstring message; // every finding but Root: the status text
};

// Folders below a folder with no game that are asked about at most.
extern const size_t kMaxFoldersLookedInto;

// NoGame's text for a folder.
extern const wchar_t kNoGameRootText[];
// AboveRoot's text: "这是游戏根目录的上一级。游戏根目录是：" and the root.
std::wstring AboveRootText(const std::wstring& root);

// Where the game root of `pathText` (a file or folder; absolute or relative, either separator)
// lies. In order:
// - an empty text fails with "请先选择穿越火线游戏目录。"; a text that cannot be made absolute
//   fails with ComposeErrorMessage("无法解析目录", code);
// - the path itself is asked about: a failure (no such path, access denied, a drive not ready)
//   keeps the system's text and code, ComposeErrorMessage("无法访问游戏目录", code);
// - from the folder (or the folder holding the file) up to its drive's or share's root, each
//   folder's rez\UI\Scripts\Option is asked about; the first that is a folder is the root. A
//   failure other than not-found on the first of them keeps its text and code,
//   ComposeErrorMessage("无法访问游戏 Option 目录", code); above it every failure counts as no game;
// - a file with no game root above it gives NoGame with "所选路径不是有效的游戏目录。";
// - a folder is listed (a failure keeps its text and code, as for the path itself) and the
//   option folder of each of the first kMaxFoldersLookedInto folders in it is asked about until
//   a second game root turns up: exactly one gives AboveRoot, none or several NoGame with
//   kNoGameRootText.
RootLocation LocateGameRoot(const std::wstring& pathText, const FolderQuestions& questions);
