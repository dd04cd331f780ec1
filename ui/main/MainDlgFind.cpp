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
    m_detecting = false;
    // What the player typed, picked or dropped meanwhile wins.
    if (m_busy || !ReadFolderText().empty()) return;
    for (const std::wstring& root : m_gameSearch.Roots()) {
        std::wstring reason;
        if (LocateOptionDirectory(root, reason)) {
            // Shown as a typed folder is: saved only once picked or used.
            m_folderEdit.SetWindowText(root.c_str());
            return;
        }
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

    // A dropped file stands for the folder that holds it.
    FileSystem::PathStatus status;
    const bool folder = FileSystem::QueryStatus(item, status) == 0 && status.kind == FileSystem::PathKind::Directory;
    UseChosenFolder(folder ? item : FileSystem::ParentPath(item));
}
