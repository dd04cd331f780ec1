// Black-box probe for the end-to-end tests: looks at Varnelle's windows, registry value and files
// from another process, the way a person (or an accessibility tool) could.
//
//   varnelle_probe OUT window CAPTION TIMEOUT_MS   wait for a visible top-level window; dump it
//   varnelle_probe OUT gone CAPTION TIMEOUT_MS     wait until no window has that caption
//   varnelle_probe OUT colors CAPTION ID RRGGBB... count screen pixels of those colours in a child
//   varnelle_probe OUT reg                          the profile key and its GameDirectory value
//   varnelle_probe OUT reg-delete                   remove HKCU\Software\Qorvath
//   varnelle_probe OUT sysmsg CODE                  FormatMessageW's text for CODE as it stands before
//                                                   "（错误码 CODE）": trimmed, its full stop cut
//   varnelle_probe OUT hold PATH STOPFILE TIMEOUT_MS open PATH without sharing until STOPFILE exists
//   varnelle_probe OUT temp-path                    the user's temporary folder (GetTempPathW)
//   varnelle_probe OUT minimize CAPTION             minimise that visible top-level window
//   varnelle_probe OUT limited-start EXE DIR [ARG]  start EXE in DIR with the session's limited token
//   varnelle_probe OUT wait-exit PID TIMEOUT_MS     wait for a process to end; its exit code
//   varnelle_probe OUT settext CAPTION ID TEXT      set a child control's text (WM_SETTEXT)
//   varnelle_probe OUT fake-main TEXT plain|huge STOPFILE
//                                                   a window that only looks like Varnelle's main
//                                                   window until STOPFILE exists; logs each read of
//                                                   its folder box and each request to close
//   varnelle_probe OUT program-windows EXE TIMEOUT_MS wait until no process named EXE shows a
//                                                   top-level window; names those left
//   varnelle_probe OUT end-processes DIR [PID...]  end those processes and every one whose image lies
//                                                   under DIR, and wait for them
//   varnelle_probe OUT logoff CAPTION ID TEXT FILE TIMEOUT_MS
//                                                   hold FILE without sharing; once child ID shows
//                                                   TEXT and the replacement's marks are there, send
//                                                   the log-off pair and let FILE go only once
//                                                   WM_ENDSESSION has gone out; end the process when
//                                                   it returns
//
// Results go to OUT as UTF-8 "key=value" lines (CR, LF and backslash escaped), never to a pipe.
// Exit code 0 when the command did its job, 1 otherwise (with an "error=" line).

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Windows 10 1607 on; looked up so that the probe builds for Windows 7 like the program.
UINT WindowDpi(HWND hwnd)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto forWindow = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    return forWindow ? forWindow(hwnd) : 0;
}

FILE* g_out = nullptr;

std::string Utf8(const std::wstring& text)
{
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string Escape(const std::wstring& text)
{
    std::string out;
    for (char c : Utf8(text)) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

void Put(const std::string& key, const std::string& value)
{
    std::fprintf(g_out, "%s=%s\n", key.c_str(), value.c_str());
}

void Put(const std::string& key, const std::wstring& value)
{
    Put(key, Escape(value));
}
void Put(const std::string& key, long long value)
{
    Put(key, std::to_string(value));
}

void PutRect(const std::string& key, const RECT& r)
{
    Put(key, std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                 std::to_string(r.bottom));
}

std::string Hex(const void* handle)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle)));
    return buf;
}

int Fail(const std::string& reason)
{
    Put("error", reason);
    return 1;
}

// WM_GETTEXT is marshalled across processes, GetWindowTextW is not (it misses an edit's text).
std::wstring TextOf(HWND hwnd)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"<no answer>";
    std::vector<wchar_t> buf(length + 2, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 2000,
                        &copied);
    return std::wstring(buf.data(), copied);
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t buf[256] = {};
    GetClassNameW(hwnd, buf, 256);
    return buf;
}

struct Found {
    const wchar_t* caption;
    HWND hwnd;
};

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM param)
{
    auto* found = reinterpret_cast<Found*>(param);
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    if (IsWindowVisible(hwnd) && wcscmp(text, found->caption) == 0) {
        found->hwnd = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindTopLevel(const wchar_t* caption)
{
    Found found{caption, nullptr};
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&found));
    return found.hwnd;
}

// Visible top-level windows of every process with this caption.
int CountCaptioned(const wchar_t* caption)
{
    struct Count {
        const wchar_t* caption;
        int n;
    } count{caption, 0};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* c = reinterpret_cast<Count*>(param);
            wchar_t text[512] = {};
            GetWindowTextW(hwnd, text, 512);
            if (IsWindowVisible(hwnd) && wcscmp(text, c->caption) == 0) ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

HWND WaitForWindow(const wchar_t* caption, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND hwnd = FindTopLevel(caption)) return hwnd;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(50);
    }
}

struct ProcessWindows {
    DWORD pid;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM param)
{
    auto* p = reinterpret_cast<ProcessWindows*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == p->pid && IsWindowVisible(hwnd)) p->windows.push_back(hwnd);
    return TRUE;
}

BOOL CALLBACK DumpChild(HWND child, LPARAM)
{
    std::string key = "child." + std::to_string(GetDlgCtrlID(child));
    RECT r;
    GetWindowRect(child, &r);
    Put(key + ".class", ClassOf(child));
    Put(key + ".text", TextOf(child));
    Put(key + ".enabled", IsWindowEnabled(child) ? 1 : 0);
    Put(key + ".visible", IsWindowVisible(child) ? 1 : 0);
    PutRect(key + ".rect", r);
    return TRUE;
}

// The close box is where the title bar says it is, confirmed by the window's own answer there.
bool FindCloseBox(HWND hwnd, POINT& at)
{
    TITLEBARINFO bar{};
    bar.cbSize = sizeof(bar);
    if (!GetTitleBarInfo(hwnd, &bar) || (bar.rgstate[5] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN))) return false;
    // rgstate[5] is the close button's; its box is the square at the right end of the title bar.
    const int side = bar.rcTitleBar.bottom - bar.rcTitleBar.top;
    if (side <= 0) return false;
    at.x = bar.rcTitleBar.right - side / 2 - 1;
    at.y = (bar.rcTitleBar.top + bar.rcTitleBar.bottom) / 2;
    DWORD_PTR hit = 0;
    return SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y), SMTO_ABORTIFHUNG, 2000, &hit) &&
           hit == HTCLOSE;
}

// 1 elevated, 0 limited, -1 unknown.
long long ProcessElevation(DWORD pid)
{
    long long result = -1;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    HANDLE token = nullptr;
    if (process && OpenProcessToken(process, TOKEN_QUERY, &token)) {
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        if (GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size))
            result = elevation.TokenIsElevated ? 1 : 0;
        CloseHandle(token);
    }
    if (process) CloseHandle(process);
    return result;
}

int CmdWindow(const wchar_t* caption, DWORD timeoutMs)
{
    HWND hwnd = WaitForWindow(caption, timeoutMs);
    if (!hwnd) return Fail("no visible window captioned " + Escape(caption));

    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(hwnd, &pid);
    HWND owner = GetWindow(hwnd, GW_OWNER);
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);

    Put("hwnd", Hex(hwnd));
    Put("pid", pid);
    Put("class", ClassOf(hwnd));
    Put("caption", TextOf(hwnd));
    Put("owner", Hex(owner));
    Put("owner.caption", owner ? TextOf(owner) : std::wstring());
    Put("enabled", IsWindowEnabled(hwnd) ? 1 : 0);
    Put("iconic", IsIconic(hwnd) ? 1 : 0);
    Put("elevated", ProcessElevation(pid));
    Put("foreground", Hex(GetForegroundWindow()));
    // The control with the keyboard focus in the window's thread, and a dialog's default button.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    if (GetGUIThreadInfo(thread, &gui) && gui.hwndFocus && IsChild(hwnd, gui.hwndFocus))
        Put("focus", static_cast<long long>(GetDlgCtrlID(gui.hwndFocus)));
    DWORD_PTR defaultId = 0;
    if (ClassOf(hwnd) == L"#32770" &&
        SendMessageTimeoutW(hwnd, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 2000, &defaultId) &&
        HIWORD(defaultId) == DC_HASDEFID)
        Put("defid", static_cast<long long>(LOWORD(defaultId)));
    Put("captioned", static_cast<long long>(CountCaptioned(caption)));
    Put("dpi", WindowDpi(hwnd));
    PutRect("rect", window);
    Put("client", std::to_string(client.right) + " " + std::to_string(client.bottom));
    Put("client.origin", std::to_string(origin.x) + " " + std::to_string(origin.y));
    PutRect("work", monitor.rcWork);
    POINT box;
    if (FindCloseBox(hwnd, box)) Put("closebox", std::to_string(box.x) + " " + std::to_string(box.y));

    ProcessWindows all{pid, {}};
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&all));
    Put("toplevels", static_cast<long long>(all.windows.size()));
    for (HWND w : all.windows) Put("toplevel." + Hex(w), TextOf(w));

    EnumChildWindows(hwnd, DumpChild, 0);
    return 0;
}

int CmdMinimize(const wchar_t* caption)
{
    HWND hwnd = FindTopLevel(caption);
    if (!hwnd) return Fail("no visible window captioned " + Escape(caption));
    ShowWindow(hwnd, SW_MINIMIZE);
    for (int i = 0; i < 50 && !IsIconic(hwnd); ++i) Sleep(100);
    Put("iconic", IsIconic(hwnd) ? 1 : 0);
    return IsIconic(hwnd) ? 0 : Fail("the window did not minimise");
}

int CmdGone(const wchar_t* caption, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (FindTopLevel(caption)) {
        if (GetTickCount() - start >= timeoutMs) return Fail("still open: " + Escape(caption));
        Sleep(50);
    }
    Put("gone", 1);
    return 0;
}

// Reads the screen itself, so the pixels are what a person sees, whoever drew them.
int CmdColors(const wchar_t* caption, int id, int count, wchar_t** colors)
{
    HWND hwnd = FindTopLevel(caption);
    if (!hwnd) return Fail("no visible window captioned " + Escape(caption));
    HWND child = GetDlgItem(hwnd, id);
    if (!child) return Fail("no child " + std::to_string(id));
    RECT r;
    GetWindowRect(child, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return Fail("empty child rectangle");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BOOL copied = BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    int status = 0;
    if (!copied || !bits) {
        status = Fail("screen capture failed");
    } else {
        const auto* px = static_cast<const DWORD*>(bits);
        Put("pixels", static_cast<long long>(w) * h);
        for (int i = 0; i < count; ++i) {
            DWORD want = wcstoul(colors[i], nullptr, 16) & 0xFFFFFF;
            long long n = 0;
            for (int k = 0; k < w * h; ++k)
                if ((px[k] & 0xFFFFFF) == want) ++n;
            Put("color." + Utf8(colors[i]), n);
        }
    }
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return status;
}

const wchar_t kProfileKey[] = L"Software\\Qorvath\\Varnelle";

int CmdReg()
{
    HKEY key = nullptr;
    bool present = RegOpenKeyExW(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    Put("key", present ? "present" : "absent");
    HKEY company = nullptr;
    bool companyPresent =
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Qorvath", 0, KEY_READ, &company) == ERROR_SUCCESS;
    if (company) RegCloseKey(company);
    Put("company", companyPresent ? "present" : "absent");

    const wchar_t* subkey = L"Software\\Qorvath\\Varnelle\\Settings";
    DWORD type = 0, size = 0;
    LSTATUS rc =
        RegGetValueW(HKEY_CURRENT_USER, subkey, L"GameDirectory", RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) {
        Put("value", "absent");
        return 0;
    }
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
    rc = RegGetValueW(HKEY_CURRENT_USER, subkey, L"GameDirectory", RRF_RT_ANY | RRF_NOEXPAND, &type, buf.data(), &size);
    if (rc != ERROR_SUCCESS) return Fail("RegGetValueW " + std::to_string(rc));
    Put("value", "present");
    Put("type", type == REG_SZ ? "REG_SZ" : std::to_string(type));
    Put("data", std::wstring(buf.data()));
    return 0;
}

int CmdRegSet(const wchar_t* folder)
{
    const DWORD bytes = static_cast<DWORD>((wcslen(folder) + 1) * sizeof(wchar_t));
    LSTATUS rc = RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Qorvath\\Varnelle\\Settings", L"GameDirectory", REG_SZ,
                                 folder, bytes);
    if (rc != ERROR_SUCCESS) return Fail("RegSetKeyValueW " + std::to_string(rc));
    Put("set", 1);
    return 0;
}

int CmdRegDelete()
{
    LSTATUS rc = RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Qorvath");
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Qorvath");
    } else {
        return Fail("RegDeleteTreeW " + std::to_string(rc));
    }
    Put("deleted", 1);
    return 0;
}

// The system's own description of a code, trimmed of trailing CR, LF and spaces.
int CmdSysMsg(DWORD code)
{
    wchar_t* buffer = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = (n && buffer) ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    if (text.empty()) return Fail("FormatMessageW has no text for " + std::to_string(code));
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    if (!text.empty() && (text.back() == L'。' || text.back() == L'.')) text.pop_back();
    Put("text", text);
    return 0;
}

int CmdTempPath()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) return Fail("GetTempPathW " + std::to_string(GetLastError()));
    Put("path", std::wstring(buffer, n));
    return 0;
}

int CmdHold(const wchar_t* path, const wchar_t* stopFile, DWORD timeoutMs)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail("CreateFileW " + std::to_string(GetLastError()));
    Put("held", 1);
    std::fflush(g_out);
    DWORD start = GetTickCount();
    while (GetFileAttributesW(stopFile) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < timeoutMs) Sleep(50);
    CloseHandle(file);
    Put("released", 1);
    return 0;
}

bool AnyFileLike(const std::wstring& pattern)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

struct EndSessionSend {
    HWND hwnd;
    HANDLE sending;
    bool answered;
};

DWORD WINAPI SendEndSession(void* param)
{
    auto* send = static_cast<EndSessionSend*>(param);
    SetEvent(send->sending);
    DWORD_PTR answer = 0;
    send->answered =
        SendMessageTimeoutW(send->hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer) != 0;
    return 0;
}

// A log-off in the middle of a replacement that retries because FILE is held: the marks of the
// replacement under way are its status text, the read-only mark taken off FILE and its temporary
// file beside it. All of it in one process, so that no process start falls between the steps. As
// Windows does at log-off: WM_QUERYENDSESSION, then WM_ENDSESSION with TRUE, after which the
// process may be ended at any moment: here the moment it returns.
int CmdLogOff(const wchar_t* caption, int id, const wchar_t* text, const wchar_t* file, DWORD timeoutMs)
{
    HANDLE held = CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return Fail("CreateFileW " + std::to_string(GetLastError()));
    Put("held", 1);
    std::fflush(g_out);
    std::wstring folder(file);
    folder.resize(folder.find_last_of(L'\\') + 1);
    const HWND hwnd = WaitForWindow(caption, timeoutMs);
    if (!hwnd) {
        CloseHandle(held);
        return Fail("no visible window captioned " + Escape(caption));
    }
    const HWND status = GetDlgItem(hwnd, id);
    const DWORD start = GetTickCount();
    std::wstring last;
    bool marked = false;
    while (!marked) {
        last = TextOf(status);
        const DWORD attributes = GetFileAttributesW(file);
        marked = last == text && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY) &&
                 AnyFileLike(folder + L"chr*");
        if (!marked && GetTickCount() - start >= timeoutMs) {
            CloseHandle(held);
            return Fail("the replacement's marks did not come; status [" + Escape(last) + "]");
        }
        if (!marked) Sleep(5);
    }
    Put("marks.ms", static_cast<long long>(GetTickCount() - start));
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process) {
        CloseHandle(held);
        return Fail("OpenProcess " + std::to_string(GetLastError()));
    }
    DWORD_PTR answer = 0;
    const bool queried =
        SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer) != 0;
    Put("query", queried ? static_cast<long long>(answer) : -1);
    EndSessionSend send{hwnd, CreateEventW(nullptr, TRUE, FALSE, nullptr), false};
    const DWORD sent = GetTickCount();
    HANDLE sender = CreateThread(nullptr, 0, SendEndSession, &send, 0, nullptr);
    WaitForSingleObject(send.sending, INFINITE);
    // Let the message reach the window; it cannot end before the replacement has.
    const bool waiting = WaitForSingleObject(sender, 200) == WAIT_TIMEOUT;
    const DWORD attributes = GetFileAttributesW(file);
    const bool underway = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY) &&
                          AnyFileLike(folder + L"chr*");
    Put("waiting", waiting ? 1 : 0);
    Put("underway", underway ? 1 : 0);
    CloseHandle(held);
    Put("released", 1);
    WaitForSingleObject(sender, INFINITE);
    TerminateProcess(process, 1);
    Put("end.ms", static_cast<long long>(GetTickCount() - sent));
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    CloseHandle(sender);
    CloseHandle(send.sending);
    if (!send.answered) return Fail("WM_ENDSESSION unanswered");
    Put("ended", 1);
    return 0;
}

// The file's attributes; with "+r" first marks it read-only, as a player does in its properties.
int CmdAttributes(const wchar_t* path, const wchar_t* change)
{
    if (change && std::wstring(change) == L"+r") {
        const DWORD now = GetFileAttributesW(path);
        if (now == INVALID_FILE_ATTRIBUTES || !SetFileAttributesW(path, now | FILE_ATTRIBUTE_READONLY))
            return Fail("SetFileAttributesW " + std::to_string(GetLastError()));
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Fail("GetFileAttributesW " + std::to_string(GetLastError()));
    Put("readonly", (attributes & FILE_ATTRIBUTE_READONLY) ? 1 : 0);
    return 0;
}

// A player without an administrator's rights: the session's linked (limited) token, as UAC gives
// every program an administrator starts without asking.
int CmdLimitedStart(const wchar_t* exe, const wchar_t* dir, const wchar_t* argument)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token))
        return Fail("OpenProcessToken " + std::to_string(GetLastError()));
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    const BOOL got = GetTokenInformation(token, TokenLinkedToken, &linked, sizeof(linked), &size);
    CloseHandle(token);
    if (!got) return Fail("TokenLinkedToken " + std::to_string(GetLastError()));
    HANDLE primary = nullptr;
    const BOOL duplicated =
        DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary);
    CloseHandle(linked.LinkedToken);
    if (!duplicated) return Fail("DuplicateTokenEx " + std::to_string(GetLastError()));
    std::wstring line = L"\"" + std::wstring(exe) + L"\"";
    if (argument) line += std::wstring(L" ") + argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessAsUserW(primary, exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &startup, &info);
    const DWORD code = GetLastError();
    CloseHandle(primary);
    if (!started) return Fail("CreateProcessAsUserW " + std::to_string(code));
    Put("pid", static_cast<long long>(info.dwProcessId));
    Put("elevated", ProcessElevation(info.dwProcessId));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 0;
}

int CmdWaitExit(DWORD pid, DWORD timeoutMs)
{
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        Put("exited", 1);
        return 0;
    }
    const bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    DWORD code = 0;
    if (ended) GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (!ended) return Fail("process " + std::to_string(pid) + " still runs");
    Put("exited", 1);
    Put("code", static_cast<long long>(code));
    return 0;
}

int CmdSetText(const wchar_t* caption, int id, const wchar_t* text)
{
    HWND hwnd = FindTopLevel(caption);
    if (!hwnd) return Fail("no visible window captioned " + Escape(caption));
    HWND child = GetDlgItem(hwnd, id);
    if (!child) return Fail("no child " + std::to_string(id));
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &result))
        return Fail("WM_SETTEXT got no answer");
    Put("set", 1);
    return 0;
}


// The fake main window: the dialog class, the program's caption, the one-copy lock held and a
// folder box 1002. "huge" makes the box claim a text length that no buffer could hold.
struct FakeMain {
    const wchar_t* text;
    bool huge;
    WNDPROC editProc;
};
FakeMain g_fake{};

void LogEvent(const char* what)
{
    Put("event", what);
    std::fflush(g_out);
}

LRESULT CALLBACK FakeBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_GETTEXTLENGTH) {
        LogEvent("gettextlength");
        if (g_fake.huge) return static_cast<LRESULT>(1) << 40;
    }
    if (msg == WM_GETTEXT) LogEvent("gettext");
    return CallWindowProcW(g_fake.editProc, hwnd, msg, wParam, lParam);
}

INT_PTR CALLBACK FakeDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowTextW(hwnd, L"Varnelle - Qorvath");
        HWND box = CreateWindowExW(0, L"EDIT", g_fake.text, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 300, 24, hwnd,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(1002)), nullptr, nullptr);
        g_fake.editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FakeBoxProc)));
        return TRUE;
    }
    case WM_CLOSE:
        LogEvent("close");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) LogEvent("command");
        return TRUE;
    default:
        return FALSE;
    }
}

int CmdFakeMain(const wchar_t* text, const wchar_t* mode, const wchar_t* stopFile)
{
    g_fake.text = text;
    g_fake.huge = std::wstring(mode) == L"huge";
    const HANDLE lock = CreateMutexW(nullptr, TRUE, L"Local\\Qorvath.Varnelle.OneCopy");
    if (!lock || GetLastError() == ERROR_ALREADY_EXISTS) return Fail("the one-copy lock is taken");
    // An empty dialog template, 320 x 60 dialog units.
    alignas(DWORD) WORD tmpl[16] = {};
    auto* dialog = reinterpret_cast<DLGTEMPLATE*>(tmpl);
    dialog->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog->cx = 320;
    dialog->cy = 60;
    HWND hwnd = CreateDialogIndirectParamW(nullptr, dialog, nullptr, FakeDialogProc, 0);
    if (!hwnd) return Fail("CreateDialogIndirectParamW " + std::to_string(GetLastError()));
    Put("ready", 1);
    std::fflush(g_out);
    while (GetFileAttributesW(stopFile) == INVALID_FILE_ATTRIBUTES) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(hwnd, &msg)) DispatchMessageW(&msg);
        }
    }
    DestroyWindow(hwnd);
    ReleaseMutex(lock);
    CloseHandle(lock);
    Put("stopped", 1);
    return 0;
}

std::wstring ImageOf(DWORD pid)
{
    std::wstring image;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        wchar_t buf[32768];
        DWORD size = 32768;
        if (QueryFullProcessImageNameW(process, 0, buf, &size)) image.assign(buf, size);
        CloseHandle(process);
    }
    return image;
}

bool EndsWithName(const std::wstring& image, const wchar_t* name)
{
    const size_t slash = image.find_last_of(L"\\/");
    const std::wstring file = slash == std::wstring::npos ? image : image.substr(slash + 1);
    return _wcsicmp(file.c_str(), name) == 0;
}

// Visible top-level windows whose process runs an image of that file name.
std::vector<HWND> ProgramWindows(const wchar_t* name)
{
    struct Scan {
        const wchar_t* name;
        std::vector<HWND> found;
    } scan{name, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* sc = reinterpret_cast<Scan*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (IsWindowVisible(hwnd) && EndsWithName(ImageOf(pid), sc->name)) sc->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&scan));
    return scan.found;
}

int CmdProgramWindows(const wchar_t* name, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    std::vector<HWND> left = ProgramWindows(name);
    while (!left.empty() && GetTickCount() - start < timeoutMs) {
        Sleep(50);
        left = ProgramWindows(name);
    }
    Put("windows", static_cast<long long>(left.size()));
    if (left.empty()) return 0;
    std::wstring names;
    for (HWND w : left) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        wchar_t text[512] = {};
        GetWindowTextW(w, text, 512);
        names += (names.empty() ? L"" : L", ") + std::wstring(L"\"") + text + L"\" (process " + std::to_wstring(pid) +
                 L", " + ImageOf(pid) + L")";
    }
    return Fail("windows of " + Escape(name) + " open: " + Escape(names));
}

int CmdEndProcesses(const wchar_t* dir, int count, wchar_t** pids)
{
    std::vector<DWORD> targets;
    for (int i = 0; i < count; ++i) targets.push_back(wcstoul(pids[i], nullptr, 10));
    const size_t dirLength = wcslen(dir);
    if (HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0); snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            const std::wstring image = ImageOf(entry.th32ProcessID);
            if (dirLength && image.size() > dirLength && _wcsnicmp(image.c_str(), dir, dirLength) == 0)
                targets.push_back(entry.th32ProcessID);
        }
        CloseHandle(snapshot);
    }
    long long ended = 0;
    for (DWORD pid : targets) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!process) continue;
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process, 1);
            const bool gone = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
            if (gone) ++ended;
            Put("ended." + std::to_string(pid), gone ? 1 : 0);
        }
        CloseHandle(process);
    }
    Put("ended", ended);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return 2;
    g_out = _wfopen(argv[1], L"wb");
    if (!g_out) return 2;
    std::wstring cmd = argv[2];
    int status = 2;
    if (cmd == L"window" && argc == 5) status = CmdWindow(argv[3], wcstoul(argv[4], nullptr, 10));
    else if (cmd == L"gone" && argc == 5) status = CmdGone(argv[3], wcstoul(argv[4], nullptr, 10));
    else if (cmd == L"colors" && argc >= 6) status = CmdColors(argv[3], _wtoi(argv[4]), argc - 5, argv + 5);
    else if (cmd == L"reg" && argc == 3) status = CmdReg();
    else if (cmd == L"reg-delete" && argc == 3) status = CmdRegDelete();
    else if (cmd == L"reg-set" && argc == 4) status = CmdRegSet(argv[3]);
    else if (cmd == L"sysmsg" && argc == 4) status = CmdSysMsg(wcstoul(argv[3], nullptr, 10));
    else if (cmd == L"minimize" && argc == 4) status = CmdMinimize(argv[3]);
    else if (cmd == L"attributes" && (argc == 4 || argc == 5)) status = CmdAttributes(argv[3], argc == 5 ? argv[4] : nullptr);
    else if (cmd == L"logoff" && argc == 8)
        status = CmdLogOff(argv[3], _wtoi(argv[4]), argv[5], argv[6], wcstoul(argv[7], nullptr, 10));
    else if (cmd == L"temp-path" && argc == 3) status = CmdTempPath();
    else if (cmd == L"hold" && argc == 6) status = CmdHold(argv[3], argv[4], wcstoul(argv[5], nullptr, 10));
    else if (cmd == L"limited-start" && (argc == 5 || argc == 6))
        status = CmdLimitedStart(argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    else if (cmd == L"wait-exit" && argc == 5) status = CmdWaitExit(wcstoul(argv[3], nullptr, 10), wcstoul(argv[4], nullptr, 10));
    else if (cmd == L"fake-main" && argc == 6) status = CmdFakeMain(argv[3], argv[4], argv[5]);
    else if (cmd == L"program-windows" && argc == 5) status = CmdProgramWindows(argv[3], wcstoul(argv[4], nullptr, 10));
    else if (cmd == L"end-processes" && argc >= 4) status = CmdEndProcesses(argv[3], argc - 4, argv + 4);
    else if (cmd == L"settext" && argc == 6) status = CmdSetText(argv[3], _wtoi(argv[4]), argv[5]);
    else Put("error", "bad arguments");
    std::fclose(g_out);
    return status;
}
