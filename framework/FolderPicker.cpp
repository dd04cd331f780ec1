#include "FolderPicker.h"

#include <shobjidl.h>

#include "SystemLibrary.h"
#include "Wnd.h"

namespace {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (m_ptr) m_ptr->Release();
    }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }
    T** out() { return &m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

} // namespace

CFolderPickerDialog::CFolderPickerDialog(const wchar_t* initialFolder, DWORD flags, CWnd* parent, DWORD structSize,
                                         BOOL nonFileSystemFolders)
    : m_initialFolder(initialFolder), m_hasInitialFolder(initialFolder != nullptr && *initialFolder != L'\0'),
      m_nonFileSystemFolders(nonFileSystemFolders != FALSE), m_owner(parent ? parent->GetSafeHwnd() : nullptr)
{
    m_ofn.lStructSize = structSize ? structSize : sizeof(m_ofn);
    m_ofn.Flags = flags;
    m_ofn.hwndOwner = m_owner;
}

INT_PTR CFolderPickerDialog::DoModal()
{
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(dialog.out()))))
        return IDCANCEL;

    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_PICKFOLDERS;
    if (!m_nonFileSystemFolders) options |= FOS_FORCEFILESYSTEM;
    if (m_ofn.Flags & OFN_PATHMUSTEXIST) options |= FOS_PATHMUSTEXIST;
    dialog->SetOptions(options);
    if (m_ofn.lpstrTitle) dialog->SetTitle(m_ofn.lpstrTitle);

    if (m_hasInitialFolder) {
        ComPtr<IShellItem> folder;
        const auto createItem = SHELL32_FUNCTION(SHCreateItemFromParsingName);
        if (createItem &&
            SUCCEEDED(createItem(m_initialFolder, nullptr, IID_IShellItem, reinterpret_cast<void**>(folder.out()))))
            dialog->SetFolder(folder.get());
    }

    if (FAILED(dialog->Show(m_owner))) return IDCANCEL;

    ComPtr<IShellItem> result;
    if (FAILED(dialog->GetResult(result.out()))) return IDCANCEL;
    wchar_t* path = nullptr;
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return IDCANCEL;
    m_folderPath = CString(path);
    ::CoTaskMemFree(path);
    return IDOK;
}
