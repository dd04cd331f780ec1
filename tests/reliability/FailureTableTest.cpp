// Every step of the replacement failed in turn with each code of a set: the game's file is
// intact or completed, and no temporary file stays unless it holds the only copy of the new
// content. The messages of single steps are pinned down in tests/replace; this table is
// about what is left on disk, step by step and code by code.
#include "ReliabilitySupport.h"
#include "ReplaceConfig.h"
#include "SystemError.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <new>
#include <string>
#include <utility>

using FileSystem::Operation;

namespace {

const wchar_t kSuccess[] = L"替换成功，称号开关配置已恢复。";

// Fails the n-th call of one operation with a code; counts every call.
class Injector {
public:
    using Action = std::function<uint32_t(const std::wstring& path, const std::wstring& other)>;

    // Occurrence 0 stands for every call of the operation.
    Injector()
        : m_scope([this](Operation op, const std::wstring& path, const std::wstring& other) {
              const int n = ++m_counts[op];
              m_seen.push_back(op);
              auto it = m_actions.find({op, n});
              if (it == m_actions.end()) {
                  it = m_actions.find({op, 0});
              }
              return it == m_actions.end() ? 0u : it->second(path, other);
          })
    {
        // Pauses between tries are not waited for.
        m_previousPause = FileSystem::SetPauseHook([](uint32_t) {});
    }
    ~Injector() { FileSystem::SetPauseHook(m_previousPause); }

    void On(Operation op, int occurrence, Action action) { m_actions[{op, occurrence}] = std::move(action); }
    void Fail(Operation op, int occurrence, uint32_t code)
    {
        On(op, occurrence, [code](const std::wstring&, const std::wstring&) { return code; });
    }
    const std::vector<Operation>& Seen() const { return m_seen; }

private:
    std::map<Operation, int> m_counts;
    std::map<std::pair<Operation, int>, Action> m_actions;
    std::vector<Operation> m_seen;
    HookScope m_scope;
    FileSystem::PauseHook m_previousPause;
};

enum class Rule {
    Composed,    // the step's prefix with the code
    SourceText,  // the three-line text about the prepared copy
    Ignored,     // the identity query only adds certainty: its failure is no failure
    TargetCheck, // 2 and 3 read as "no target yet"; other codes are composed
};

struct Step {
    const char* name;
    Operation op; // the swap row stands for ReplaceFileW or MoveFileExW
    int occurrence;
    Rule rule;
    const wchar_t* prefix;
    bool waits = false; // tried again while the code is one that clears by waiting
};

// The calls of one replacement, in order.
const Step kSteps[] = {
    {"resolve root", Operation::GetFullPathNameW, 1, Rule::Composed, L"无法解析目录"},
    {"root status", Operation::QueryStatus, 1, Rule::Composed, L"无法访问游戏目录"},
    {"option folder status", Operation::QueryStatus, 2, Rule::Composed, L"无法访问游戏 Option 目录"},
    {"resolve root again", Operation::GetFullPathNameW, 2, Rule::Composed, L"无法解析游戏目录"},
    {"resolve program folder", Operation::GetFullPathNameW, 3, Rule::Composed, L"无法解析程序目录"},
    {"source attributes", Operation::GetFileAttributesW, 1, Rule::SourceText, nullptr},
    {"same-file identity", Operation::QuerySameFile, 1, Rule::Ignored, nullptr},
    {"target attributes", Operation::GetFileAttributesW, 2, Rule::TargetCheck, L"无法检查目标文件"},
    {"leftovers of earlier runs", Operation::FindFirstFileW, 1, Rule::Ignored, nullptr},
    {"temporary name", Operation::GetTempFileNameW, 1, Rule::Composed, L"无法在目标目录创建临时文件"},
    {"copy", Operation::CopyFileW, 1, Rule::Composed, L"无法复制文件", true},
    {"attributes of the copy", Operation::SetFileAttributesW, 1, Rule::Composed, L"无法设置临时文件属性"},
    {"flush", Operation::FlushFileBuffers, 1, Rule::Composed, L"无法复制文件", true},
    {"swap", Operation::ReplaceFileW, 1, Rule::Composed, L"替换失败", true},
};

bool ClearsByWaiting(uint32_t code)
{
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

const uint32_t kCodes[] = {
    ERROR_FILE_NOT_FOUND,
    ERROR_PATH_NOT_FOUND,
    ERROR_ACCESS_DENIED,
    ERROR_SHARING_VIOLATION,
    ERROR_LOCK_VIOLATION,
    ERROR_DISK_FULL,
    ERROR_PRIVILEGE_NOT_HELD,
    ERROR_UNABLE_TO_REMOVE_REPLACED,
    ERROR_UNABLE_TO_MOVE_REPLACEMENT,
    ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
};

Operation SwapOf(bool targetPresent)
{
    return targetPresent ? Operation::ReplaceFileW : Operation::MoveFileExW;
}

struct Expected {
    bool succeeded;
    std::wstring message;
    uint32_t code = 0; // the one the message names, which the outcome carries too
};

Expected ExpectedFor(const Step& step, uint32_t code, bool targetPresent, const GameScene& scene)
{
    // A single refusal of a step that waits is overcome by the next try.
    if (step.waits && ClearsByWaiting(code)) {
        return {true, kSuccess};
    }
    // ReplaceFileW's 2 says the game's file is gone: the move that follows finds it in place.
    if (step.op == Operation::ReplaceFileW && targetPresent && code == ERROR_FILE_NOT_FOUND) {
        return {false, ComposeErrorMessage(step.prefix, ERROR_ALREADY_EXISTS), ERROR_ALREADY_EXISTS};
    }
    switch (step.rule) {
    case Rule::Composed:
        return {false, ComposeErrorMessage(step.prefix, code), code};
    case Rule::SourceText:
        return {false, L"找不到或无法读取程序同目录下的 Option_SocialFunctionControl.txt。\n" + scene.source + L"\n" +
                           SystemTextBeforeCode(code) + L"（错误码 " + std::to_wstring(code) + L"）",
                code};
    case Rule::Ignored:
        return {true, kSuccess};
    case Rule::TargetCheck:
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            // Taken for absent: the move that follows never overwrites an existing file.
            return targetPresent
                       ? Expected{false, ComposeErrorMessage(L"替换失败", ERROR_ALREADY_EXISTS), ERROR_ALREADY_EXISTS}
                       : Expected{true, kSuccess};
        }
        return {false, ComposeErrorMessage(step.prefix, code), code};
    }
    return {};
}

// Everything in the scene except the option folder, which the rows check themselves.
TreeSnapshot OutsideOption(const GameScene& scene)
{
    TreeSnapshot snapshot = SnapshotTree(scene.scratch.Path());
    const std::wstring option = std::wstring(L"穿越火线\\") + kOptionPath + L"\\";
    for (auto it = snapshot.begin(); it != snapshot.end();) {
        it = it->first.rfind(option, 0) == 0 ? snapshot.erase(it) : std::next(it);
    }
    return snapshot;
}

} // namespace

// The table above lists every call a replacement makes: if the procedure gains a step, the
// table must gain a row.
TEST(FailureTable, ListsEveryCallOfAReplacement)
{
    for (bool targetPresent : {true, false}) {
        SCOPED_TRACE(targetPresent ? "target present" : "target absent");
        GameScene scene;
        if (!targetPresent) {
            ASSERT_TRUE(DeleteFileW(scene.target.c_str()));
        }
        Injector calls;
        ASSERT_TRUE(ReplaceConfigFile(scene.program, scene.root).m_succeeded);
        std::vector<Operation> listed;
        for (const Step& step : kSteps) {
            listed.push_back(step.op == Operation::ReplaceFileW ? SwapOf(targetPresent) : step.op);
        }
        EXPECT_EQ(calls.Seen(), listed);
    }
}

TEST(FailureTable, EveryStepWithEveryCodeLeavesTheGameFileWholeAndNoTemporaryFile)
{
    GameScene scene;
    int rows = 0;
    for (bool targetPresent : {true, false}) {
        for (const Step& step : kSteps) {
            for (uint32_t code : kCodes) {
                SCOPED_TRACE(testing::Message()
                             << step.name << ", code " << code << (targetPresent ? "" : ", no target yet"));
                if (targetPresent) {
                    WriteBytes(scene.target, kOldContent);
                } else {
                    DeleteFileW(scene.target.c_str());
                }
                const TreeSnapshot before = OutsideOption(scene);
                const Expected expected = ExpectedFor(step, code, targetPresent, scene);

                ReplaceOutcome outcome;
                {
                    Injector calls;
                    const Operation op = step.op == Operation::ReplaceFileW ? SwapOf(targetPresent) : step.op;
                    calls.Fail(op, step.occurrence, code);
                    outcome = ReplaceConfigFile(scene.program, scene.root);
                }
                ++rows;
                EXPECT_EQ(outcome.m_succeeded, expected.succeeded);
                EXPECT_EQ(outcome.m_message, expected.message);
                // The code travels with the text, for callers that decide on it.
                EXPECT_EQ(outcome.m_code, expected.code);
                const std::string unchanged = targetPresent ? kOldContent : "<missing>";
                EXPECT_EQ(ReadBytes(scene.target), outcome.m_succeeded ? kNewContent : unchanged);
                EXPECT_EQ(NamesStartingWith(scene.option, L"chr"), std::vector<std::wstring>());
                EXPECT_EQ(SnapshotTree(scene.option).size(), targetPresent || outcome.m_succeeded ? 1u : 0u);
                EXPECT_EQ(OutsideOption(scene), before);
            }
        }
    }
    std::printf("[ rows     ] %d injected failures\n", rows);
}

// ReplaceFileW without a backup name may fail after the game's file has left its name (1176:
// it is gone; 1177: it stays under another name). The new content is then moved into place;
// only when that move fails too does the temporary file stay, as the one copy left.
TEST(FailureTable, SwapThatLosesTheTargetIsCompletedOrKeepsTheOnlyCopy)
{
    enum class Loss { None, Deleted, MovedAside };
    const struct {
        uint32_t code;
        Loss loss;
        uint32_t recheckCode; // the second look at the target fails with this, unless 0
        uint32_t moveCode;    // the recovering move fails with this, every time, unless 0
        bool completed;       // the game's file holds the new content
        bool tempKept;
        int moveRefusals = 0; // the move fails only this often, unless 0
    } cases[] = {
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, Loss::None, 0, 0, false, false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, Loss::None, 0, 0, false, false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, Loss::Deleted, 0, 0, true, false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, Loss::MovedAside, 0, 0, true, false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, Loss::MovedAside, 0, 0, true, false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, Loss::Deleted, ERROR_ACCESS_DENIED, 0, true, false},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, Loss::Deleted, 0, ERROR_ACCESS_DENIED, false, true},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, Loss::MovedAside, 0, ERROR_SHARING_VIOLATION, false, true},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, Loss::Deleted, 0, ERROR_DISK_FULL, false, true},
        // A holder that lets go in time: the move gets through on a later try.
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, Loss::Deleted, 0, ERROR_SHARING_VIOLATION, true, false, 2},
        // The second look fails although the game's file is still there: the move then finds
        // the name taken, so the copy is not the only one and must go.
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, Loss::None, ERROR_ACCESS_DENIED, 0, false, false},
    };
    GameScene scene;
    const std::wstring aside = scene.option + L"\\Option_SocialFunctionControl.txt~";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", loss " << int(c.loss) << ", recheck "
                                        << c.recheckCode << ", move " << c.moveCode);
        // Marked read-only by the player: whatever ends under the game's name carries the mark,
        // and so does a copy kept for the player to rename.
        SetFileAttributesW(scene.target.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(scene.target, kOldContent);
        ASSERT_TRUE(SetFileAttributesW(scene.target.c_str(), FILE_ATTRIBUTE_READONLY));
        DeleteFileW(aside.c_str());
        const TreeSnapshot before = OutsideOption(scene);

        ReplaceOutcome outcome;
        {
            Injector calls;
            calls.On(Operation::ReplaceFileW, 1, [&](const std::wstring&, const std::wstring&) {
                if (c.loss == Loss::Deleted) {
                    DeleteFileW(scene.target.c_str());
                } else if (c.loss == Loss::MovedAside) {
                    MoveFileW(scene.target.c_str(), aside.c_str());
                }
                return c.code;
            });
            // Source and target were looked at before the swap: the third look is the recheck.
            if (c.recheckCode != 0) {
                calls.Fail(Operation::GetFileAttributesW, 3, c.recheckCode);
            }
            if (c.moveCode != 0 && c.moveRefusals == 0) {
                calls.Fail(Operation::MoveFileExW, 0, c.moveCode);
            }
            for (int n = 1; n <= c.moveRefusals; ++n) {
                calls.Fail(Operation::MoveFileExW, n, c.moveCode);
            }
            outcome = ReplaceConfigFile(scene.program, scene.root);
        }

        EXPECT_EQ(outcome.m_succeeded, c.completed);
        const std::vector<std::wstring> temps = NamesStartingWith(scene.option, L"chr");
        if (c.completed) {
            EXPECT_EQ(outcome.m_message, kSuccess);
        } else if (c.tempKept) {
            ASSERT_EQ(temps.size(), 1u);
            // The text names the one copy of the new content and both codes.
            EXPECT_NE(outcome.m_message.find(L"\n" + scene.option + L"\\" + temps[0] + L"\n"), std::wstring::npos);
            EXPECT_NE(outcome.m_message.find(L"错误码 " + std::to_wstring(c.code) + L"，恢复时错误码 " +
                                             std::to_wstring(c.moveCode) + L"）"),
                      std::wstring::npos);
        } else {
            EXPECT_EQ(outcome.m_message, ComposeErrorMessage(L"替换失败", c.code));
        }
        if (c.completed) {
            EXPECT_EQ(ReadBytes(scene.target), kNewContent);
        } else if (c.loss == Loss::None) {
            EXPECT_EQ(ReadBytes(scene.target), kOldContent);
        } else {
            EXPECT_FALSE(Exists(scene.target));
        }
        const auto marked = [](const std::wstring& path) {
            const DWORD attributes = GetFileAttributesW(path.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        };
        if (c.completed || c.loss == Loss::None) {
            EXPECT_TRUE(marked(scene.target));
        }
        ASSERT_EQ(temps.size(), c.tempKept ? 1u : 0u);
        if (c.tempKept) {
            const std::wstring kept = scene.option + L"\\" + temps[0];
            EXPECT_EQ(ReadBytes(kept), kNewContent);
            EXPECT_TRUE(marked(kept));
            SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(kept.c_str());
        }
        if (c.loss == Loss::MovedAside) {
            EXPECT_EQ(ReadBytes(aside), kOldContent);
        }
        EXPECT_EQ(OutsideOption(scene), before);
    }
    SetFileAttributesW(scene.target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A read-only game file loses its mark for the swap only: whatever fails after the mark is
// cleared, the old file is back whole and read-only; once the swap has succeeded, the new
// file carries the mark.
TEST(FailureTable, ReadOnlyGameFileKeepsItsMarkWhateverFails)
{
    // The calls after the temporary copy: clear the mark, swap, read the new file's
    // attributes, mark it.
    const struct {
        const char* name;
        std::function<void(Injector&, const GameScene&)> inject;
        bool succeeds;
        bool newFileMarked;
    } cases[] = {
        {"clearing the mark is refused",
         [](Injector& calls, const GameScene&) {
             calls.Fail(Operation::SetFileAttributesW, 2, ERROR_PRIVILEGE_NOT_HELD);
         },
         false, false},
        {"the swap is refused",
         [](Injector& calls, const GameScene&) { calls.Fail(Operation::ReplaceFileW, 0, ERROR_SHARING_VIOLATION); },
         false, false},
        {"the swap fails at once",
         [](Injector& calls, const GameScene&) { calls.Fail(Operation::ReplaceFileW, 0, ERROR_DISK_FULL); }, false,
         false},
        {"the swap fails with the game's file still in place",
         [](Injector& calls, const GameScene&) {
             calls.Fail(Operation::ReplaceFileW, 0, ERROR_UNABLE_TO_MOVE_REPLACEMENT);
         },
         false, false},
        {"the swap throws",
         [](Injector& calls, const GameScene&) {
             calls.On(Operation::ReplaceFileW, 0,
                      [](const std::wstring&, const std::wstring&) -> uint32_t { throw std::bad_alloc(); });
         },
         false, false},
        {"the swap loses the game's file and the move completes it",
         [](Injector& calls, const GameScene& scene) {
             calls.On(Operation::ReplaceFileW, 0, [&scene](const std::wstring&, const std::wstring&) {
                 SetFileAttributesW(scene.target.c_str(), FILE_ATTRIBUTE_NORMAL);
                 DeleteFileW(scene.target.c_str());
                 return uint32_t(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
             });
         },
         true, true},
        {"the game's file is gone at the swap and the copy moves in",
         [](Injector& calls, const GameScene& scene) {
             calls.On(Operation::ReplaceFileW, 0, [&scene](const std::wstring&, const std::wstring&) {
                 DeleteFileW(scene.target.c_str());
                 return uint32_t(ERROR_FILE_NOT_FOUND);
             });
         },
         true, true},
        // A scanner opens the new file for a moment, right after it took the game's name.
        {"marking the new file is refused once",
         [](Injector& calls, const GameScene&) {
             calls.Fail(Operation::SetFileAttributesW, 3, ERROR_SHARING_VIOLATION);
         },
         true, true},
        {"giving the mark back is refused once",
         [](Injector& calls, const GameScene&) {
             calls.Fail(Operation::ReplaceFileW, 0, ERROR_DISK_FULL);
             calls.Fail(Operation::SetFileAttributesW, 3, ERROR_SHARING_VIOLATION);
         },
         false, false},
        // The new content is in place all the same: the replacement stands.
        {"marking the new file is refused",
         [](Injector& calls, const GameScene&) { calls.Fail(Operation::SetFileAttributesW, 3, ERROR_DISK_FULL); }, true,
         false},
        {"nothing fails", [](Injector&, const GameScene&) {}, true, true},
    };
    GameScene scene;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFileAttributesW(scene.target.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(scene.target, kOldContent);
        ASSERT_TRUE(SetFileAttributesW(scene.target.c_str(), FILE_ATTRIBUTE_READONLY));
        ReplaceOutcome outcome;
        bool threw = false;
        {
            Injector calls;
            c.inject(calls, scene);
            try {
                outcome = ReplaceConfigFile(scene.program, scene.root);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        EXPECT_EQ(outcome.m_succeeded, c.succeeds) << Narrow(outcome.m_message);
        const DWORD attributes = GetFileAttributesW(scene.target.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadBytes(scene.target), c.succeeds ? kNewContent : kOldContent);
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, c.succeeds ? c.newFileMarked : true) << attributes;
        EXPECT_EQ(NamesStartingWith(scene.option, L"chr"), std::vector<std::wstring>());
        EXPECT_EQ(threw, std::string(c.name) == "the swap throws");
    }
    SetFileAttributesW(scene.target.c_str(), FILE_ATTRIBUTE_NORMAL);
}
