// The retry as administrator: the elevated copy's command line, its report and the window's wait.
#include "ElevatedRetry.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstring>
#include <cwctype>
#include <vector>

#include "Afx.h"
#include "FileSystem.h"
#include "SystemError.h"
#include "SystemLibrary.h"

const wchar_t kElevatedReplaceSwitch[] = L"--elevated-replace";

namespace {

const wchar_t kPipePrefix[] = L"\\\\.\\pipe\\Qorvath.Varnelle.Report.";
const size_t kChannelDigits = 32;
// A report: magic, success flag, message length in characters, then the message.
const uint32_t kReportMagic = 0x54525056; // "VPRT"
const DWORD kReportLimit = 64 * 1024;
// The copy ends right after its report; this much it may linger before it counts as gone.
const DWORD kCopyEndMs = 10000;
const int kRetryButton = 100;

std::wstring PipeName(const std::wstring& channel)
{
    return kPipePrefix + channel;
}

bool IsChannel(const std::wstring& text)
{
    if (text.size() != kChannelDigits) return false;
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    }
    return true;
}

// 122 random bits from the system's generator: another process cannot guess the name.
std::wstring NewChannel()
{
    GUID guid{};
    if (FAILED(::CoCreateGuid(&guid))) return {};
    unsigned char bytes[sizeof(guid)];
    std::memcpy(bytes, &guid, sizeof(guid));
    std::wstring text;
    for (unsigned char b : bytes) {
        const wchar_t digits[] = L"0123456789abcdef";
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Quoted so that CommandLineToArgvW gives the text back unchanged, backslashes before a
// quotation mark included (a folder like "D:\Game\" ends in one).
std::wstring QuoteArgument(const std::wstring& text)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring ProgramFile()
{
    std::vector<wchar_t> buffer(260, L'\0');
    for (;;) {
        const uint32_t size = static_cast<uint32_t>(buffer.size());
        const uint32_t count = FileSystem::ReadProgramFileName(buffer.data(), size);
        if (count == 0) return {};
        if (count < size) return std::wstring(buffer.data(), count);
        if (size >= 32768) return {};
        buffer.assign(size_t{size} * 2, L'\0');
    }
}

uint32_t LaunchElevated(HWND owner, const std::wstring& arguments, HANDLE& process)
{
    const std::wstring file = ProgramFile();
    if (file.empty()) return ERROR_FILE_NOT_FOUND;
    // The shell may hand the start to an extension that needs COM on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No box of the shell's own: a declined prompt or a failure is reported here.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = owner;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = arguments.c_str();
    info.nShow = SW_HIDE;
    // shell32 is loaded when first needed, not at every start.
    const auto execute = SHELL32_FUNCTION(ShellExecuteExW);
    const bool started = execute && execute(&info) != FALSE;
    const DWORD code = started ? 0 : execute ? ::GetLastError() : ERROR_MOD_NOT_FOUND;
    if (SUCCEEDED(com)) ::CoUninitialize();
    if (!started) return code != 0 ? code : ERROR_GEN_FAILURE;
    process = info.hProcess;
    return 0;
}

bool ThisProcessElevated()
{
    return IsProcessElevated(::GetCurrentProcess());
}

HRESULT CALLBACK OfferCallback(HWND hwnd, UINT notification, WPARAM, LPARAM, LONG_PTR)
{
    // The shield, as Windows marks every action that asks for an administrator.
    if (notification == TDN_CREATED) ::SendMessageW(hwnd, TDM_SET_BUTTON_ELEVATION_REQUIRED_STATE, kRetryButton, TRUE);
    return S_OK;
}

bool AskWithBox(HWND owner, const std::wstring& message)
{
    // Comctl32 of version 6, as the manifest asks for; where only an older one loads, the
    // plain box asks instead.
    const wchar_t* title = AfxGetApp() ? AfxGetApp()->m_pszAppName : L"";
    const TASKDIALOG_BUTTON buttons[] = {{kRetryButton, L"以管理员身份重试"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
    config.pszWindowTitle = title;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = message.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.nDefaultButton = kRetryButton;
    config.pfCallback = OfferCallback;
    int pressed = 0;
    if (SUCCEEDED(comctl::TaskDialogIndirect(&config, &pressed, nullptr, nullptr)))
        return pressed == kRetryButton;
    const std::wstring asked = message + L"\n\n以管理员身份重试？";
    return ::MessageBoxW(owner, asked.c_str(), title, MB_YESNO | MB_ICONERROR) == IDYES;
}

std::vector<char> EncodeReport(const ReplaceOutcome& outcome)
{
    const uint32_t header[] = {kReportMagic, outcome.m_succeeded ? 1U : 0U,
                               static_cast<uint32_t>(outcome.m_message.size())};
    std::vector<char> bytes(sizeof(header) + outcome.m_message.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), header, sizeof(header));
    if (!outcome.m_message.empty())
        std::memcpy(bytes.data() + sizeof(header), outcome.m_message.data(), outcome.m_message.size() * sizeof(wchar_t));
    return bytes;
}

bool DecodeReport(const char* bytes, size_t size, ReplaceOutcome& outcome)
{
    uint32_t header[3] = {};
    if (size < sizeof(header)) return false;
    std::memcpy(header, bytes, sizeof(header));
    if (header[0] != kReportMagic || header[1] > 1 || header[2] == 0 ||
        size != sizeof(header) + size_t{header[2]} * sizeof(wchar_t))
        return false;
    outcome.m_succeeded = header[1] == 1;
    outcome.m_message.resize(header[2]);
    std::memcpy(outcome.m_message.data(), bytes + sizeof(header), size - sizeof(header));
    return true;
}

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle()
    {
        if (h) ::CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Waits for an overlapped call on the pipe or the copy's end, whichever comes first. True when
// the call completed; the copy's end leaves it cancelled.
bool CompleteOrEnd(HANDLE pipe, OVERLAPPED& overlapped, HANDLE process, DWORD& transferred)
{
    const HANDLE waits[] = {overlapped.hEvent, process};
    // The pipe first: a report written just before the copy ended still counts.
    const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0) {
        ::CancelIo(pipe);
        ::GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        return false;
    }
    return ::GetOverlappedResult(pipe, &overlapped, &transferred, FALSE) != FALSE;
}

// Takes one report from the pipe, from `process` and no other: a client of any other process
// is sent away. False when the process ends without one.
bool ReceiveReport(HANDLE pipe, HANDLE process, ReplaceOutcome& outcome)
{
    const DWORD copyId = ::GetProcessId(process);
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.h || copyId == 0) return false;
    std::vector<char> buffer(kReportLimit);
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.h;
        ::ResetEvent(event.h);
        DWORD transferred = 0;
        if (!::ConnectNamedPipe(pipe, &overlapped)) {
            // Connected before the call (ERROR_PIPE_CONNECTED), or connected and gone already
            // (ERROR_NO_DATA), whose words may still wait: both are asked who they are.
            const DWORD code = ::GetLastError();
            if (code == ERROR_IO_PENDING) {
                if (!CompleteOrEnd(pipe, overlapped, process, transferred)) return false;
            } else if (code != ERROR_PIPE_CONNECTED && code != ERROR_NO_DATA) {
                return false;
            }
        }
        // The system records the client's process when it connects; while this handle to the
        // copy is open its id names no other process.
        ULONG clientId = 0;
        const bool fromCopy = ::GetNamedPipeClientProcessId(pipe, &clientId) && clientId == copyId;
        if (fromCopy) {
            overlapped = OVERLAPPED{};
            overlapped.hEvent = event.h;
            ::ResetEvent(event.h);
            bool read = ::ReadFile(pipe, buffer.data(), kReportLimit, &transferred, &overlapped) != FALSE;
            if (!read && ::GetLastError() == ERROR_IO_PENDING) read = CompleteOrEnd(pipe, overlapped, process, transferred);
            const bool decoded = read && DecodeReport(buffer.data(), transferred, outcome);
            ::DisconnectNamedPipe(pipe);
            return decoded;
        }
        ::DisconnectNamedPipe(pipe);
        if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return false;
    }
}

} // namespace

ElevationSeams g_elevationSeams = {LaunchElevated, ThisProcessElevated, AskWithBox};

bool IsProcessElevated(HANDLE process)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool read = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != FALSE;
    ::CloseHandle(token);
    return !read || elevation.TokenIsElevated != 0;
}

std::wstring ElevatedArguments(const ElevatedRequest& request)
{
    return std::wstring(kElevatedReplaceSwitch) + L" " + request.channel + L" " + QuoteArgument(request.folder);
}

bool IsElevatedCommandLine(const wchar_t* tail)
{
    if (!tail) return false;
    while (iswspace(*tail)) ++tail;
    const size_t length = wcslen(kElevatedReplaceSwitch);
    return wcsncmp(tail, kElevatedReplaceSwitch, length) == 0 && (tail[length] == L'\0' || iswspace(tail[length]));
}

bool ParseElevatedArguments(const wchar_t* tail, ElevatedRequest& request)
{
    if (!IsElevatedCommandLine(tail)) return false;
    // A program name in front: CommandLineToArgvW reads its first word by other rules.
    const std::wstring line = std::wstring(L"x ") + tail;
    int count = 0;
    const auto split = SHELL32_FUNCTION(CommandLineToArgvW);
    LPWSTR* words = split ? split(line.c_str(), &count) : nullptr;
    if (!words) return false;
    const bool wellFormed = count == 4 && std::wstring(words[1]) == kElevatedReplaceSwitch && IsChannel(words[2]) &&
                            words[3][0] != L'\0';
    if (wellFormed) {
        request.channel = words[2];
        request.folder = words[3];
    }
    ::LocalFree(words);
    return wellFormed;
}

ReplaceOutcome ReplaceCatchingAll(const std::wstring& programDirectory, const std::wstring& folder) noexcept
{
    // An exception leaving a thread ends the process: it is a failed replacement instead. The
    // procedure's guard has removed its temporary file on the way out.
    ReplaceOutcome outcome;
    try {
        outcome = ReplaceConfigFile(programDirectory, folder);
    } catch (...) {
        try {
            outcome.m_succeeded = false;
            outcome.m_message = ComposeErrorMessage(L"替换失败", ERROR_NOT_ENOUGH_MEMORY);
        } catch (...) {
            outcome.m_message.clear();
        }
    }
    return outcome;
}

bool SendReport(const std::wstring& channel, const ReplaceOutcome& outcome)
{
    const std::wstring name = PipeName(channel);
    const std::vector<char> report = EncodeReport(outcome);
    // The window may be busy sending away another client for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        Handle pipe(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!pipe.h) {
            if (::GetLastError() != ERROR_PIPE_BUSY) return false;
            ::WaitNamedPipeW(name.c_str(), 500);
            continue;
        }
        DWORD written = 0;
        if (!::WriteFile(pipe.h, report.data(), static_cast<DWORD>(report.size()), &written, nullptr) ||
            written != report.size())
            return false;
        // Until the window has read it: the report must not die with this process.
        ::FlushFileBuffers(pipe.h);
        return true;
    }
    return false;
}

bool OffersElevation(const ReplaceOutcome& outcome)
{
    return !outcome.m_succeeded && EndsWithWritableHint(outcome.m_message) && !g_elevationSeams.isElevated();
}

bool AskElevatedRetry(HWND owner, const std::wstring& message)
{
    return g_elevationSeams.ask(owner, message);
}

ElevatedResult ReplaceElevated(HWND owner, const std::wstring& folder)
{
    ElevatedResult result;
    ReplaceOutcome& outcome = result.outcome;
    // The copy starts in another current folder: a relative text must mean the same folder there.
    std::wstring absolute;
    const ElevatedRequest request{NewChannel(), FileSystem::MakeAbsolute(folder, absolute) == 0 ? absolute : folder};
    // One instance, made before the copy starts: nobody else can serve under this name.
    Handle pipe(request.channel.empty()
                    ? INVALID_HANDLE_VALUE
                    : ::CreateNamedPipeW(PipeName(request.channel).c_str(),
                                         PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT |
                                             PIPE_REJECT_REMOTE_CLIENTS,
                                         1, 0, kReportLimit, 0, nullptr));
    if (!pipe.h) {
        outcome.m_message = ComposeErrorMessage(L"替换失败", ::GetLastError());
        return result;
    }
    HANDLE started = nullptr;
    if (const uint32_t code = g_elevationSeams.launch(owner, ElevatedArguments(request), started)) {
        result.declined = code == ERROR_CANCELLED;
        outcome.m_message = ComposeErrorMessage(L"替换失败", code);
        return result;
    }
    Handle process(started);
    ReplaceOutcome reported;
    const bool received = process.h && ReceiveReport(pipe.h, process.h, reported);
    // A success counts only from a copy that also ends as one that replaced the file.
    DWORD exitCode = STILL_ACTIVE;
    if (process.h && ::WaitForSingleObject(process.h, kCopyEndMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.h, &exitCode);
    if (received && (!reported.m_succeeded || exitCode == 0)) {
        outcome = reported;
    } else {
        outcome.m_message = L"替换失败：以管理员身份运行的程序没有报告结果。";
    }
    return result;
}
