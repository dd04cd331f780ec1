#pragma once

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Afx.h"
#include "Directories.h"
#include "GameRootLocator.h"
#include "GameScene.h"
#include "GuiTest.h"
#include "MainDlgDriver.h"
#include "resource.h"

namespace maintest {

const wchar_t kPrompt[] = L"请先选择游戏根目录。";
const wchar_t kFoundNothing[] = L"没有自动找到穿越火线。请点击「选择目录」，选择游戏根目录（包含 rez 文件夹）。";
const wchar_t kReady[] = L"目录已就绪，请先关闭游戏，再点击「替换」。";
const wchar_t* const kSourceFile = kTxtName;

// The reason a folder check gives for the folder text.
inline std::wstring Reason(const std::wstring& folder)
{
    return LocateGameRoot(folder, FileSystemQuestions()).message;
}

// What Explorer hands over on a drop: DROPFILES followed by the wide names, each ended by a
// null, and one more null at the end. The receiver frees it with DragFinish.
inline HDROP MakeDrop(const std::vector<std::wstring>& items)
{
    size_t chars = 1;
    for (const std::wstring& item : items) chars += item.size() + 1;
    HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(::GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(files + 1);
    for (const std::wstring& item : items) {
        std::copy(item.begin(), item.end(), names);
        names += item.size() + 1;
    }
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

inline int Scale(int value, UINT dpi)
{
    return ::MulDiv(value, static_cast<int>(dpi), 96);
}

// The application object the dialog reads its profile through, on the program's own key.
class MainDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_app.SetRegistryKey(L"Qorvath");
        free(const_cast<wchar_t*>(m_app.m_pszProfileName));
        m_app.m_pszProfileName = _wcsdup(L"Varnelle");
        ClearProfile();
        // Folder checks run on a worker; on a loaded machine its answer may take longer than the
        // window waits before it shows "checking". These tests read the answer right after a
        // change, so the dialog waits as long as a local check can take.
        m_quickAnswerMs = CMainDlg::s_quickAnswerMs;
        CMainDlg::s_quickAnswerMs = 10000;
    }
    void TearDown() override
    {
        CMainDlg::s_quickAnswerMs = m_quickAnswerMs;
        ClearProfile();
    }

    // A folder below the test's temporary root, created with every folder on the way.
    std::wstring Folder(const std::wstring& relative)
    {
        std::wstring path = m_root + L"\\" + relative;
        MakeFolders(path);
        return path;
    }

    static void WriteFile(const std::wstring& path, const std::string& bytes) { WriteBytes(path, bytes); }
    static std::string ReadFile(const std::wstring& path) { return ReadBytes(path); }

    // A game root holding rez\UI\Scripts\Option, with a Chinese name and spaces.
    std::wstring MakeGameRoot(const std::wstring& name = L"Program Files\\穿越火线")
    {
        ::MakeGameRoot(m_root + L"\\" + name);
        return m_root + L"\\" + name;
    }

    std::wstring SavedFolder() { return m_app.GetProfileStringW(L"Settings", L"GameDirectory", L"<none>").Str(); }

    // Runs the dialog as the main window with its program folder pointed at `program`, then body.
    void RunWithProgram(const std::wstring& program, const std::function<void(CMainDlg&, HWND)>& body)
    {
        CMainDlg dlg;
        m_app.m_pMainWnd = &dlg;
        guitest::RunModal(dlg, [&](HWND dialog) {
            Drive(dlg).SetProgramFolder(program);
            dlg.RefreshState();
            body(dlg, dialog);
        });
        m_app.m_pMainWnd = nullptr;
    }

    static void SetFolderText(CMainDlg& dlg, const std::wstring& text) { Drive(dlg).SetFolderText(text); }

    static std::wstring StatusText(CMainDlg& dlg) { return Drive(dlg).StatusText(); }

    CWinApp m_app{L"Varnelle"};
    ScratchFolder m_scratch;
    std::wstring m_root = m_scratch.Path();
    DWORD m_quickAnswerMs = 0;
};

} // namespace maintest
