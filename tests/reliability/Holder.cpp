// A second process that gets in the replacement's way the way other programs do on Windows.
//
//   reliability_holder hold <file> <milliseconds> <ready event>
//     Holds the file open for reading without delete sharing (as a running game does), sets
//     the event, waits, lets go and exits with 0.
//   reliability_holder scan <folder> <ready event> <stop event> <held event>
//     Like an on-access scanner: opens every new "chr*.tmp" in the folder as soon as it
//     appears, sharing only reading, for 300 to 400 ms. Sets the ready event once it
//     watches and the held event once it has held a file; runs until the stop event is set,
//     then exits with the number of files held.
#include <windows.h>

#include <set>
#include <string>

namespace {

const int kSetupFailed = 100000;

HANDLE OpenNamedEvent(const wchar_t* name)
{
    return OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
}

int Hold(const wchar_t* file, DWORD milliseconds, const wchar_t* readyName)
{
    const HANDLE ready = OpenNamedEvent(readyName);
    const HANDLE handle =
        CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (ready == nullptr || handle == INVALID_HANDLE_VALUE) {
        return kSetupFailed;
    }
    SetEvent(ready);
    Sleep(milliseconds);
    CloseHandle(handle);
    return 0;
}

std::set<std::wstring> TempNames(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((folder + L"\\chr*.tmp").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            names.insert(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return names;
}

int Scan(const std::wstring& folder, const wchar_t* readyName, const wchar_t* stopName, const wchar_t* heldName)
{
    const HANDLE ready = OpenNamedEvent(readyName);
    const HANDLE stop = OpenNamedEvent(stopName);
    const HANDLE heldOne = OpenNamedEvent(heldName);
    const HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    if (ready == nullptr || stop == nullptr || heldOne == nullptr || change == INVALID_HANDLE_VALUE) {
        return kSetupFailed;
    }
    SetEvent(ready);
    int held = 0;
    // A name is held once while it exists; the same number may come back in a later run.
    std::set<std::wstring> done;
    const HANDLE waits[2] = {stop, change};
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, 20);
        if (woken == WAIT_OBJECT_0) {
            break;
        }
        if (woken == WAIT_OBJECT_0 + 1) {
            FindNextChangeNotification(change);
        }
        const std::set<std::wstring> present = TempNames(folder);
        for (auto it = done.begin(); it != done.end();) {
            it = present.count(*it) ? std::next(it) : done.erase(it);
        }
        for (const std::wstring& name : present) {
            if (done.count(name)) {
                continue;
            }
            const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
            done.insert(name);
            if (file != INVALID_HANDLE_VALUE) {
                ++held;
                SetEvent(heldOne);
                Sleep(300 + GetTickCount() % 101);
                CloseHandle(file);
            }
        }
    }
    FindCloseChangeNotification(change);
    return held;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"hold" && argc == 5) {
        return Hold(argv[2], wcstoul(argv[3], nullptr, 10), argv[4]);
    }
    if (mode == L"scan" && argc == 6) {
        return Scan(argv[2], argv[3], argv[4], argv[5]);
    }
    return kSetupFailed + 1;
}
