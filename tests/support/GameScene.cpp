#include "GameScene.h"

#include <gtest/gtest.h>
#include <windows.h>

const wchar_t kTxtName[] = L"Option_SocialFunctionControl.txt";
const wchar_t kOptionPath[] = L"rez\\UI\\Scripts\\Option";
const char kOldContent[] = "SocialFunction=0\r\n";
const char kNewContent[] = "SocialFunction=1\r\n称号设置=开\r\n";
const wchar_t kCompanyKey[] = L"Software\\Qorvath";
const wchar_t kProfileKey[] = L"Software\\Qorvath\\Varnelle";

std::wstring MakeGameRoot(const std::wstring& root)
{
    std::wstring option = root + L"\\" + kOptionPath;
    MakeFolders(option);
    return option;
}

GameScene::GameScene(const std::wstring& rootName, const std::wstring& programName, const std::string& oldContent,
                     const std::string& newContent)
    : root(scratch.Path() + L"\\" + rootName), option(MakeGameRoot(root)), target(option + L"\\" + kTxtName),
      program(scratch.Path() + L"\\" + programName), source(program + L"\\" + kTxtName)
{
    MakeFolders(program);
    WriteBytes(target, oldContent);
    WriteBytes(source, newContent);
}

void SaveFolderInProfile(const std::wstring& folder)
{
    const std::wstring settings = std::wstring(kProfileKey) + L"\\Settings";
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, settings.c_str(), L"GameDirectory", REG_SZ, folder.c_str(),
                              static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void ClearProfile()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kCompanyKey);
}
