// Folders dropped from Explorer onto the main window.
#include <windows.h>
#include <shellapi.h>

#include "MainDlg.h"
#include "SystemLibrary.h"

namespace {

// Not in the SDK headers; Explorer uses it to hand a drop's data to the target window.
const UINT WM_COPYGLOBALDATA = 0x0049;

} // namespace

void CMainDlg::AcceptDroppedFolders()
{
    // An elevated program would otherwise never see drops from the unelevated Explorer.
    for (UINT message : {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), WM_COPYGLOBALDATA}) {
        ::ChangeWindowMessageFilterEx(m_hWnd, message, MSGFLT_ALLOW, nullptr);
    }
    // What DragAcceptFiles does, without loading shell32 at start-up.
    ModifyStyleEx(0, WS_EX_ACCEPTFILES);
}

std::wstring CMainDlg::TakeDroppedItem(HDROP drop)
{
    const auto queryFile = SHELL32_FUNCTION(DragQueryFileW);
    const auto finish = SHELL32_FUNCTION(DragFinish);
    if (!queryFile || !finish) {
        // The drop is still ours to free: DragFinish only frees its global memory.
        ::GlobalFree(drop);
        return std::wstring();
    }
    std::wstring item;
    const UINT length = queryFile(drop, 0, nullptr, 0);
    if (length > 0) {
        item.resize(length + 1);
        item.resize(queryFile(drop, 0, &item[0], length + 1));
    }
    finish(drop);
    return item;
}
