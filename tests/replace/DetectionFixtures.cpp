#include "DetectionFixtures.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The Uninstall keys that a test made, so the last entry to go removes them again.
std::vector<std::pair<HKEY, REGSAM>>& MadeUninstallKeys()
{
    static std::vector<std::pair<HKEY, REGSAM>> made;
    return made;
}

bool MadeHere(HKEY root, REGSAM view)
{
    for (const auto& made : MadeUninstallKeys()) {
        if (made.first == root && made.second == view) return true;
    }
    return false;
}

std::wstring RootOf(wchar_t letter)
{
    return std::wstring(1, letter) + L":\\";
}

// The system clock in 100 ns units.
ULONGLONG ClockNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

} // namespace

UninstallEntry::UninstallEntry(HKEY root, REGSAM view, const Values& values) : m_root(root), m_view(view)
{
    static int counter = 0;
    m_name = L"Varnelle test " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    HKEY uninstall = nullptr;
    DWORD disposition = 0;
    const LSTATUS made =
        RegCreateKeyExW(root, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &uninstall, &disposition);
    EXPECT_EQ(made, ERROR_SUCCESS);
    if (made != ERROR_SUCCESS) return;
    if (disposition == REG_CREATED_NEW_KEY && !MadeHere(root, view)) MadeUninstallKeys().emplace_back(root, view);
    HKEY entry = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(uninstall, m_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &entry, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(uninstall);
    for (const auto& value : values) {
        const DWORD bytes = static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(RegSetValueExW(entry, value.name.c_str(), 0, value.type,
                                 reinterpret_cast<const BYTE*>(value.data.c_str()), bytes),
                  ERROR_SUCCESS);
    }
    RegCloseKey(entry);
}

UninstallEntry::~UninstallEntry()
{
    HKEY uninstall = nullptr;
    if (RegOpenKeyExW(m_root, kUninstallKey, 0, KEY_ALL_ACCESS | m_view, &uninstall) == ERROR_SUCCESS) {
        RegDeleteKeyExW(uninstall, m_name.c_str(), m_view, 0);
        RegCloseKey(uninstall);
    }
    // Fails while other entries remain in it.
    if (MadeHere(m_root, m_view)) RegDeleteKeyExW(m_root, kUninstallKey, m_view, 0);
}

FILETIME UninstallEntry::LastWrite() const
{
    FILETIME written{};
    HKEY entry = nullptr;
    const std::wstring path = std::wstring(kUninstallKey) + L"\\" + m_name;
    if (RegOpenKeyExW(m_root, path.c_str(), 0, KEY_READ | m_view, &entry) == ERROR_SUCCESS) {
        RegQueryInfoKeyW(entry, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &written);
        RegCloseKey(entry);
    }
    return written;
}

TestDrive::TestDrive(const std::wstring& folder) : m_folder(folder)
{
    const DWORD used = GetLogicalDrives();
    for (wchar_t letter = L'Y'; letter >= L'D'; --letter) {
        if (!(used & (1u << (letter - L'A'))) && GetDriveTypeW(RootOf(letter).c_str()) == DRIVE_NO_ROOT_DIR) {
            m_letter = letter;
            break;
        }
    }
    if (!m_letter) return;
    const wchar_t device[] = {m_letter, L':', L'\0'};
    if (!DefineDosDeviceW(0, device, folder.c_str())) return;
    const auto reachable = [&] { return GetFileAttributesW(Root().c_str()) != INVALID_FILE_ATTRIBUTES; };
    // Wine lists the letter now but finds files through its dosdevices folder only.
    std::wstring devices = UnixPathOf(L"C:\\");
    const std::wstring target = UnixPathOf(folder);
    if (!reachable() && !devices.empty() && !target.empty()) {
        while (!devices.empty() && devices.back() == L'/') devices.pop_back();
        devices.resize(devices.find_last_of(L'/') + 1);
        m_unixLink = devices + static_cast<wchar_t>(towlower(m_letter)) + L":";
        if (StartProcess(L"/bin/ln -s \"" + target + L"\" \"" + m_unixLink + L"\"")) WaitFor(reachable);
    }
    m_ok = reachable();
}

TestDrive::~TestDrive()
{
    if (!m_letter) return;
    const wchar_t device[] = {m_letter, L':', L'\0'};
    DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device, m_folder.c_str());
    if (!m_unixLink.empty() && StartProcess(L"/bin/rm -f \"" + m_unixLink + L"\"")) {
        WaitFor([&] { return GetFileAttributesW(Root().c_str()) == INVALID_FILE_ATTRIBUTES; });
        // Wine names a folder's drive by the device and inode of each drive's folder, which this
        // process reads again at its first lookup in a new second (of a coarse clock: 50 ms past
        // the turn). Until then a folder made after this one is removed can take its inode and be
        // named by the gone letter.
        const ULONGLONG second = 10000000;
        const ULONGLONG renewed = (ClockNow() / second + 1) * second + second / 20;
        WaitFor([&] { return ClockNow() >= renewed; });
    }
}

std::wstring TestDrive::Root() const
{
    return RootOf(m_letter);
}
