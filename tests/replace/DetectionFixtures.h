#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// Real registry entries and drive letters for the tests of the game's detection.

// An uninstall entry written under HKLM or HKCU in one registry view. Removed when the object
// goes, together with the Uninstall key itself when a test made that key.
class UninstallEntry {
public:
    struct Value {
        std::wstring name;
        std::wstring data;
        DWORD type = REG_SZ;
    };
    using Values = std::vector<Value>;
    // `values` holds DisplayName and whichever of the other values the entry should have.
    UninstallEntry(HKEY root, REGSAM view, const Values& values);
    ~UninstallEntry();
    UninstallEntry(const UninstallEntry&) = delete;
    UninstallEntry& operator=(const UninstallEntry&) = delete;

    // The last time the entry's key was written.
    FILETIME LastWrite() const;

private:
    HKEY m_root;
    REGSAM m_view;
    std::wstring m_name;
};

// A free drive letter mapped to a folder: DefineDosDeviceW, and under Wine also the link in the
// prefix's dosdevices folder that Wine's file system reads. Removed when the object goes, and by
// then this process names no folder by the letter any more.
class TestDrive {
public:
    explicit TestDrive(const std::wstring& folder);
    ~TestDrive();
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;

    bool Ok() const { return m_ok; }
    // "W:\" for drive W.
    std::wstring Root() const;

private:
    std::wstring m_folder;
    std::wstring m_unixLink;
    wchar_t m_letter = 0;
    bool m_ok = false;
};
