// Hostile texts in the game-folder box: each gets one of the core's own messages, nothing
// crashes, and nothing is written anywhere but the game's option folder.
#include "Directories.h"
#include "ReliabilitySupport.h"
#include "ReplaceConfig.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace {

const wchar_t kSuccess[] = L"替换成功，称号开关配置已恢复。";
const wchar_t kEmpty[] = L"请先选择穿越火线游戏目录。";
const wchar_t kNotAFolder[] = L"所选路径不是有效的游戏目录。";
const wchar_t kRoot[] = L"无法访问游戏目录";
const wchar_t kOption[] = L"无法访问游戏 Option 目录";

// What the folder box hands to the core (CMainDlg::ReadFolderText): blanks go first, then
// quotes. Rows marked as typed into the box go through this before the core sees them.
std::wstring AsTheFolderBoxReadsIt(const std::wstring& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    while (begin < end && text[begin] == L'"') ++begin;
    while (end > begin && text[end - 1] == L'"') --end;
    return text.substr(begin, end - begin);
}

uint32_t CodeOf(const std::wstring& message)
{
    const std::wstring start = L"（错误码 ";
    const size_t at = message.rfind(start);
    return at == std::wstring::npos ? 0 : std::wcstoul(message.c_str() + at + start.size(), nullptr, 10);
}

// Unix symbolic links made through Wine, which may lead nowhere or in a circle; the
// platform's own link call reports success under Wine without making one. Wine lists no
// link that goes round in a circle, so a marker file tells when the shell is done.
class UnixLinks {
public:
    UnixLinks(const std::wstring& marker, const std::vector<std::pair<std::wstring, std::wstring>>& links)
        : m_marker(marker)
    {
        std::wstring script;
        for (const auto& link : links) {
            const std::wstring from = UnixPathOf(link.first);
            const std::wstring to = UnixPathOf(link.second);
            if (from.empty() || to.empty()) {
                return;
            }
            script += L"ln -s '" + to + L"' '" + from + L"' && ";
            m_remove += L"'" + from + L"' ";
        }
        m_remove += L"'" + UnixPathOf(marker) + L"'";
        m_ok = StartProcess(L"/bin/sh -c \"" + script + L"touch '" + UnixPathOf(marker) + L"'\"") &&
               WaitFor([&] { return Exists(m_marker); });
    }
    ~UnixLinks()
    {
        if (m_ok && StartProcess(L"/bin/sh -c \"rm -f " + m_remove + L"\"")) {
            WaitFor([&] { return !Exists(m_marker); });
        }
    }
    bool Ok() const { return m_ok; }

private:
    std::wstring m_marker;
    std::wstring m_remove;
    bool m_ok = false;
};

struct Row {
    const char* name;
    std::wstring text;
    bool typed;                  // goes through the folder box's trimming first
    bool replaced;               // the replacement succeeds
    const wchar_t* expected;     // the fixed text, or the prefix of a composed one
    std::vector<uint32_t> codes; // the codes a composed text may carry; empty: any
    bool deep = false;           // ReplaceFileW in an option folder past MAX_PATH-14 in long form
};

} // namespace

class HostileFolderTexts : public testing::Test {
protected:
    void SetUp() override
    {
        m_base = m_scene.scratch.Path();
        WriteBytes(m_base + L"\\notes.txt", "not a folder");
        for (const std::wstring& root : {ChineseRoot(), EmojiRoot()}) {
            WriteBytes(MakeGameRoot(root) + L"\\" + kTxtName, kOldContent);
        }
    }

    std::wstring ChineseRoot() const { return m_base + L"\\穿越火线（体验服）"; }
    std::wstring EmojiRoot() const { return m_base + L"\\🎮 游戏 🔥"; }

    // A game root whose option folder path has exactly `length` characters.
    std::wstring DeepRoot(size_t length) const
    {
        const size_t want = length - std::wstring(kOptionPath).size() - 1;
        std::wstring root = m_base + L"\\deep";
        while (root.size() < want) {
            const size_t n = std::min<size_t>(want - root.size() - 1, 100);
            root += n == 0 ? std::wstring(L"e") : L"\\" + std::wstring(n, L'd');
        }
        EXPECT_EQ(root.size(), want);
        WriteBytes(MakeGameRoot(root) + L"\\" + kTxtName, kOldContent);
        return root;
    }

    void Check(const Row& row);

    GameScene m_scene;
    std::wstring m_base;
};

void HostileFolderTexts::Check(const Row& row)
{
    const std::wstring text = row.typed ? AsTheFolderBoxReadsIt(row.text) : row.text;
    const TreeSnapshot sandbox = SnapshotTree(m_base);
    const std::vector<std::wstring> driveRoot = NamesStartingWith(m_base.substr(0, 2), L"");

    std::wstring located;
    const bool valid = LocateOptionDirectory(text, located);
    const ReplaceOutcome outcome = ReplaceConfigFile(m_scene.program, text);

    std::string why;
    EXPECT_TRUE(IsKnownMessage(outcome.m_message, why)) << why << ": " << Narrow(outcome.m_message);
    EXPECT_EQ(outcome.m_succeeded, row.replaced) << Narrow(outcome.m_message);
    if (!valid) {
        EXPECT_EQ(outcome.m_message, located);
    }
    const std::wstring& message = outcome.m_message;
    if (row.replaced) {
        EXPECT_EQ(message, kSuccess);
    } else if (row.expected == nullptr) {
        // Which refusal depends on the platform; that it is a known one is checked above.
    } else if (row.expected[std::wcslen(row.expected) - 1] == L'。') {
        EXPECT_EQ(message, row.expected);
    } else {
        EXPECT_EQ(message.rfind(std::wstring(row.expected) + L"：", 0), 0u) << Narrow(message);
        if (!row.codes.empty()) {
            EXPECT_NE(std::find(row.codes.begin(), row.codes.end(), CodeOf(message)), row.codes.end())
                << Narrow(message);
        }
    }

    // A success changed one game's file in the sandbox and nothing else: put the old content
    // back, and the sandbox must be exactly as before.
    if (outcome.m_succeeded) {
        const TreeSnapshot after = SnapshotTree(m_base);
        std::vector<std::wstring> changed;
        for (const auto& entry : after) {
            if (sandbox.count(entry.first) == 0 || sandbox.at(entry.first) != entry.second) {
                changed.push_back(entry.first);
            }
        }
        const std::wstring file = std::wstring(L"\\") + kOptionPath + L"\\" + kTxtName;
        ASSERT_EQ(changed.size(), 1u);
        ASSERT_GT(changed[0].size(), file.size());
        EXPECT_EQ(changed[0].substr(changed[0].size() - file.size()), file);
        EXPECT_EQ(ReadBytes(m_base + L"\\" + changed[0]), kNewContent);
        WriteBytes(m_base + L"\\" + changed[0], kOldContent);
    }
    EXPECT_EQ(SnapshotTree(m_base), sandbox);
    EXPECT_EQ(NamesStartingWith(m_base.substr(0, 2), L""), driveRoot);
}

TEST_F(HostileFolderTexts, EachGetsAKnownMessageAndWritesOnlyTheGameFile)
{
    const std::wstring& R = m_scene.root;
    const std::wstring& B = m_base;
    CurrentDirectoryScope cwd(B);

    // Both links go round in a circle; the third makes rez of a root part of one.
    MakeFolders(B + L"\\looped game");
    const UnixLinks links(B + L"\\links made", {{B + L"\\loop a", B + L"\\loop b"},
                                                {B + L"\\loop b", B + L"\\loop a"},
                                                {B + L"\\looped game\\rez", B + L"\\loop a"}});
    ASSERT_TRUE(links.Ok());

    const std::wstring longText = B + L"\\" + std::wstring(32760 - B.size() - 1, L'x');
    std::wstring longRoot = R;
    while (longRoot.size() + 2 <= 32760) {
        longRoot += L"\\.";
    }
    const std::wstring climbToDrive = R + L"\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..";

    const Row rows[] = {
        // Blanks and quotes, as typed or pasted into the box.
        {"empty", L"", true, false, kEmpty, {}},
        {"blanks only", L"  \t  ", true, false, kEmpty, {}},
        {"quotes only", L"\"\"", true, false, kEmpty, {}},
        {"quotes and blanks around the root", L"  \"" + R + L"\"  \r\n", true, true, nullptr, {}},
        {"blanks inside the quotes", L"\" " + R + L"\"", true, false, kRoot, {}},
        {"blanks between quotes", L"\"   \"", true, false, nullptr, {}},
        {"Chinese quotes around the root", L"“" + R + L"”", true, false, kRoot, {}},
        {"ideographic blanks around the root", L"\u3000" + R + L"\u3000", true, true, nullptr, {}},
        {"quoted root given to the core untrimmed", L"\"" + R + L"\"", false, false, kRoot, {}},
        // Windows drops trailing dots and blanks of the last element.
        {"trailing dots", R + L"...", false, true, nullptr, {}},
        {"trailing blanks", R + L"   ", false, true, nullptr, {}},
        {"trailing dots and blanks", R + L". . ", false, true, nullptr, {}},
        // Device names.
        {"CON", L"CON", true, false, kRoot, {}},
        {"NUL", L"NUL", true, false, kRoot, {}},
        {"COM1", L"COM1", true, false, kRoot, {}},
        {"LPT1 with an extension", L"LPT1.txt", true, false, kRoot, {}},
        {"NUL below the root", R + L"\\NUL", true, false, kRoot, {}},
        {"CON as a folder name", B + L"\\CON\\game", true, false, kRoot, {}},
        // Network, long-path and device forms.
        {"UNC to no server", L"\\\\nosuchserver\\share\\穿越火线", true, false, kRoot, {}},
        {"UNC server without share", L"\\\\nosuchserver", true, false, kRoot, {}},
        {"two backslashes", L"\\\\", true, false, nullptr, {}},
        {"long-path form of the root", L"\\\\?\\" + R, true, true, nullptr, {}},
        {"long-path prefix alone", L"\\\\?\\", true, false, kRoot, {}},
        {"long-path UNC to no server", L"\\\\?\\UNC\\nosuchserver\\share", true, false, kRoot, {}},
        {"device form of the root", L"\\\\.\\" + R, true, true, nullptr, {}},
        {"a volume", L"\\\\.\\C:", true, false, nullptr, {}},
        // Lengths.
        {"32,760 characters", longText, true, false, kRoot, {}},
        {"32,760 characters that name the root", longRoot, true, true, nullptr, {}},
        {"40,000 characters", std::wstring(40000, L'y'), true, false, kRoot, {}},
        {"option folder of 242 characters", DeepRoot(242), true, true, nullptr, {}},
        {"option folder of 246 characters, the most GetTempFileNameW takes",
         DeepRoot(246),
         true,
         true,
         nullptr,
         {},
         true},
        {"option folder of 256 characters", DeepRoot(256), true, true, nullptr, {}, true},
        {"option folder of 300 characters", DeepRoot(300), true, true, nullptr, {}, true},
        // Names.
        {"Chinese root", ChineseRoot(), true, true, nullptr, {}},
        {"emoji root", EmojiRoot(), true, true, nullptr, {}},
        {"missing Chinese folder", B + L"\\不存在的游戏目录", true, false, kRoot, {ERROR_FILE_NOT_FOUND}},
        {"alternate data stream of the root", R + L":stream", true, false, kRoot, {}},
        {"drive-relative stream", L"x:stream", true, false, kRoot, {}},
        {"wildcards", B + L"\\穿越*", true, false, kRoot, {ERROR_INVALID_NAME}},
        {"forbidden characters", B + L"\\a<b>|c", true, false, kRoot, {ERROR_INVALID_NAME}},
        {"control character", R + L"\x01", true, false, kRoot, {}},
        {"two paths on two lines", R + L"\r\n" + R, true, false, kRoot, {}},
        // Climbing and the current folder.
        {".. back into the root", R + L"\\rez\\UI\\..\\..\\..\\穿越火线", true, true, nullptr, {}},
        {".. up to the drive root", climbToDrive, true, false, kOption, {ERROR_PATH_NOT_FOUND}},
        {"relative .. above the drive root",
         L"..\\..\\..\\..\\..\\..\\..\\..",
         true,
         false,
         kOption,
         {ERROR_PATH_NOT_FOUND}},
        {"the current folder", L".", true, false, kOption, {ERROR_PATH_NOT_FOUND}},
        {"a drive without a folder", B.substr(0, 2), true, false, kOption, {ERROR_PATH_NOT_FOUND}},
        {"a single backslash", L"\\", true, false, kOption, {ERROR_PATH_NOT_FOUND}},
        // Links and files.
        {"link loop", B + L"\\loop a", true, false, kRoot, {}},
        {"link loop in place of rez", B + L"\\looped game", true, false, kOption, {}},
        {"a file as the folder", B + L"\\notes.txt", true, false, kNotAFolder, {}},
        {"a folder below a file", B + L"\\notes.txt\\game", true, false, kRoot, {}},
        {"the option folder itself", m_scene.option, true, false, kOption, {ERROR_PATH_NOT_FOUND}},
        {"the program's folder", m_scene.program, true, false, kOption, {ERROR_PATH_NOT_FOUND}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Wine's ReplaceFileW names a file of its own in the folder through a MAX_PATH buffer:
        // with the long form's four more characters it fails there, or writes past the
        // buffer. Windows takes these folders; tests/replace tries the move under Wine.
        if (row.deep && RunningUnderWine()) {
            continue;
        }
        Check(row);
    }
}
