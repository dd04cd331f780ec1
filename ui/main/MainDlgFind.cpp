// Finding the game for the player: detection at start-up and folders dropped from Explorer.
#include <windows.h>
#include <shellapi.h>

#include <initializer_list>

#include "Directories.h"
#include "FileSystem.h"
#include "GameDetection.h"
#include "MainDlg.h"
#include "SystemLibrary.h"

namespace {

// Not in the SDK headers; Explorer uses it to hand a drop's data to the target window.
const UINT WM_COPYGLOBALDATA = 0x0049;

} // namespace

void CMainDlg::StartGameDetection()
{
    m_detecting = true;
    m_detectionTextVersion = m_textVersion;
    const HWND window = m_hWnd;
    // A dialog that is gone by then simply misses the message.
    m_gameSearch.Start([window] { ::PostMessageW(window, WM_GAMEROOTSFOUND, 0, 0); });
}

void CMainDlg::CheckedSavedFolder(const FolderFacts& facts)
{
    const bool moved = m_savedFolder && !facts.valid && facts.folder == *m_savedFolder;
    m_savedFolder.reset();
    // A game moved or installed again elsewhere is looked for as if no folder were saved; if none
    // is found, the saved folder's reason stays.
    if (moved) {
        StartGameDetection();
    } else {
        m_detecting = false;
    }
}

void CMainDlg::OnGameRootsFound()
{
    if (!m_detecting) return;
    // What the player typed, picked or dropped meanwhile wins.
    if (m_busy || m_textVersion != m_detectionTextVersion) {
        m_detecting = false;
        return;
    }
    FileQuestion question;
    question.kind = FileQuestion::FirstGameRoot;
    question.roots = m_gameSearch.Roots();
    if (question.roots.empty()) {
        m_detecting = false;
        return;
    }
    AskChoice(true, std::move(question));
}

bool CMainDlg::ChoicePending() const
{
    return m_choicePending && m_textVersion == m_choiceTextVersion;
}

void CMainDlg::AskChoice(bool detection, FileQuestion question)
{
    m_choiceIsDetection = detection;
    m_choiceTextVersion = m_textVersion;
    m_choicePending = true;
    // The player acted: the last replacement's outcome gives way to the check.
    if (!detection) m_keepOutcome = false;
    const uint64_t ticket = m_questions.Ask(FileQuestions::Choice, std::move(question));
    FolderFacts facts;
    if (m_questions.WaitFor(FileQuestions::Choice, ticket, s_quickAnswerMs, facts)) {
        ApplyChoice(facts);
    } else {
        // As for a typed folder: the old folder's verdict no longer stands while the new one is checked.
        ShowChecking();
    }
}

void CMainDlg::ApplyChoice(const FolderFacts& facts)
{
    const bool detection = m_choiceIsDetection;
    if (detection) m_detecting = false;
    const bool pending = m_choicePending;
    m_choicePending = false;
    // Whatever changed the folder text since the question was asked, or a replacement since,
    // wins over its answer.
    if (!pending || m_busy || m_textVersion != m_choiceTextVersion) return;
    if (facts.folder.empty()) {
        // Nothing to show instead: the box's own verdict comes back.
        if (m_checking) RefreshState();
        return;
    }
    if (detection) {
        // Shown as a typed folder is: saved only once picked or used.
        SetFolderBoxText(facts.folder);
    } else {
        UseChosenFolder(facts.folder);
    }
}

void CMainDlg::AcceptDroppedFolders()
{
    // An elevated program would otherwise never see drops from the unelevated Explorer.
    for (UINT message : {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), WM_COPYGLOBALDATA}) {
        ::ChangeWindowMessageFilterEx(m_hWnd, message, MSGFLT_ALLOW, nullptr);
    }
    // What DragAcceptFiles does, without loading shell32 at start-up.
    ModifyStyleEx(0, WS_EX_ACCEPTFILES);
}

void CMainDlg::OnDropFiles(HDROP drop)
{
    const auto queryFile = SHELL32_FUNCTION(DragQueryFileW);
    const auto finish = SHELL32_FUNCTION(DragFinish);
    if (!queryFile || !finish) {
        // The drop is still ours to free: DragFinish only frees its global memory.
        ::GlobalFree(drop);
        return;
    }
    std::wstring item;
    const UINT length = queryFile(drop, 0, nullptr, 0);
    if (length > 0) {
        item.resize(length + 1);
        item.resize(queryFile(drop, 0, &item[0], length + 1));
    }
    finish(drop);
    if (m_busy || item.empty()) return;

    // The player's drop wins over what the detection may still propose. A dropped file stands for
    // the folder that holds it.
    m_detecting = false;
    FileQuestion question;
    question.kind = FileQuestion::DroppedItem;
    question.text = item;
    AskChoice(false, std::move(question));
}
