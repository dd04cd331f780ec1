// Run by detection-drives.sh only, in a Wine prefix whose drive VARNELLE_CD_ROOT lies on is
// reported as a CD drive: uninstall entries name a real game root there, one on a share and one
// on a fixed drive (VARNELLE_FIXED_ROOT). Only the last is proposed.
#include "GameDetection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "DetectionFixtures.h"
#include "Directories.h"
#include "TestSupport.h"

namespace {

std::wstring Variable(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(DetectionDrives, GameRootsOnACdDriveOrAShareAreNotProposed)
{
    const std::wstring cd = Variable(L"VARNELLE_CD_ROOT");
    const std::wstring fixed = Variable(L"VARNELLE_FIXED_ROOT");
    ASSERT_FALSE(cd.empty());
    ASSERT_FALSE(fixed.empty());
    const std::wstring cdDrive = cd.substr(0, 3);
    ASSERT_EQ(GetDriveTypeW(cdDrive.c_str()), UINT(DRIVE_CDROM)) << cdDrive;
    ASSERT_EQ(GetDriveTypeW(fixed.substr(0, 3).c_str()), UINT(DRIVE_FIXED));
    // Both are real game roots: only the drive's type can keep the first out.
    ASSERT_TRUE(IsFolder(cd + L"\\" + kOptionFolder));
    ASSERT_TRUE(IsFolder(fixed + L"\\" + kOptionFolder));

    const std::wstring share = L"\\\\varnelle-no-server\\share\\CrossFire";
    const UninstallEntry onCd(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY,
                              {{L"DisplayName", L"穿越火线"}, {L"InstallLocation", cd}});
    const UninstallEntry iconOnCd(HKEY_CURRENT_USER, KEY_WOW64_32KEY,
                                  {{L"DisplayName", L"CrossFire"}, {L"DisplayIcon", L"\"" + cd + L"\\cf.exe\",0"}});
    const UninstallEntry onShare(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY,
                                 {{L"DisplayName", L"CrossFire HD"},
                                  {L"InstallLocation", share},
                                  {L"UninstallString", L"\"" + share + L"\\uninst.exe\" /S"}});
    const UninstallEntry onFixed(HKEY_CURRENT_USER, KEY_WOW64_64KEY,
                                 {{L"DisplayName", L"穿越火线"}, {L"InstallLocation", fixed}});

    // Only candidates are ever probed: neither folder is one.
    for (const std::wstring& candidate : ListGameRootCandidates()) {
        EXPECT_NE(_wcsnicmp(candidate.c_str(), cdDrive.c_str(), 2), 0) << candidate;
        EXPECT_NE(candidate[0], L'\\') << candidate;
    }

    // The real search, on its worker thread.
    std::atomic<bool> finished{false};
    GameRootSearch search;
    search.Start([&] { finished = true; });
    ASSERT_TRUE(WaitFor([&] { return finished.load(); }));
    EXPECT_EQ(search.Root(), fixed);
}

} // namespace
