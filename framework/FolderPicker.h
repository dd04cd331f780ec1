#pragma once

#include <windows.h>
#include <commdlg.h>

#include "AfxString.h"

class CWnd;

// The system's folder picker: the common item dialog in folder-picking mode.
class CFolderPickerDialog {
public:
    // flags takes OFN_PATHMUSTEXIST; structSize 0 means the default record size.
    CFolderPickerDialog(const wchar_t* initialFolder = nullptr, DWORD flags = 0, CWnd* parent = nullptr,
                        DWORD structSize = 0, BOOL nonFileSystemFolders = FALSE);

    // The record whose lpstrTitle becomes the picker's title.
    OPENFILENAMEW& GetOFN() { return m_ofn; }
    // IDOK when a folder was chosen, IDCANCEL otherwise.
    INT_PTR DoModal();
    CString GetFolderPath() const { return m_folderPath; }

private:
    OPENFILENAMEW m_ofn{};
    CString m_initialFolder;
    bool m_hasInitialFolder;
    bool m_nonFileSystemFolders;
    HWND m_owner;
    CString m_folderPath;
};
