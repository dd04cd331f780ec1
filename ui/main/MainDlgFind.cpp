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
    const HWND window = m_hWnd;
    // A dialog that is gone by then simply misses the message.
    m_gameSearch.Start([window] { ::PostMessageW(window, WM_GAMEROOTSFOUND, 0, 0); });
}

void CMainDlg::OnGameRootsFound()
{
    if (!m_detecting) return;
    // What the player typed, picked or dropped meanwhile wins.
    if (m_busy || !ReadFolderText().empty()) {
        m_detecting = false;
        return;
    }
    FileQuestion question;
    question.kind = FileQuestion::FirstGameRoot;
    question.roots = m_gameSearch.Roots();
    AskChoice(true, std::move(question));
}

void CMainDlg::AskChoice(bool detection, FileQuestion question)
{
    m_choiceIsDetection = detection;
    m_choiceTextVersion = m_textVersion;
    const uint64_t ticket = m_questions.Ask(FileQuestions::Choice, std::move(question));
    FolderFacts facts;
    if (m_questions.WaitFor(FileQuestions::Choice, ticket, s_quickAnswerMs, facts)) ApplyChoice(facts);
}

void CMainDlg::ApplyChoice(const FolderFacts& facts)
{
    const bool detection = m_choiceIsDetection;
    if (detection) m_detecting = false;
    // Whatever changed the folder text since the question was asked wins over its answer.
    if (m_busy || m_textVersion != m_choiceTextVersion || facts.folder.empty()) return;
    if (detection) {
        // Shown as a typed folder is: saved only once picked or used.
        if (ReadFolderText().empty()) SetFolderBoxText(facts.folder);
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
