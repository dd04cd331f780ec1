// The retry as administrator, both ends: the copy's command line, the report channel and its
// codec, and the window's start of the copy and its wait.
#include "ElevatedReplace.h"

#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstring>
#include <cwctype>
#include <vector>

#include "Directories.h"
#include "Elevation.h"
#include "FileSystem.h"
#include "GameDetection.h"
#include "Handle.h"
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
// The pipe's access. The window that makes it runs without an administrator's rights, the copy
// with them. SYSTEM and the Administrators may do anything, so the elevated copy may write. A
// limited token holds the Administrators only to deny, a standard user's not at all, so no other
// process of the player's (a program at medium integrity) may open it for writing or make a second
// instance. As the owner the player would still have READ_CONTROL and WRITE_DAC and could rewrite
// this list: the OWNER RIGHTS entry cuts that to READ_CONTROL. The window needs no entry: it makes
// the one instance, and its handle gets its access from that. No integrity label: the window could
// set none above its own medium level, and medium already keeps lower levels from writing.
const wchar_t kPipeSecurity[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;RC;;;OW)";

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

// 122 random bits from the system's generator: another process cannot take the name first. Once
// made it can be listed; the pipe's access guards it then.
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

uint32_t LaunchElevated(HWND owner, const std::wstring& arguments, HANDLE& process)
{
    return StartElevated(owner, GetProgramFile(), arguments, process);
}

// A step in a folder refused for want of rights; a TXT beside the program that cannot be read, and
// a game file the replacement had to keep aside, are the player's to mend.
bool RefusedForRights(const ReplaceOutcome& outcome)
{
    const bool refused = outcome.m_code == ERROR_ACCESS_DENIED || outcome.m_code == ERROR_PRIVILEGE_NOT_HELD;
    return refused && (outcome.m_step == ReplaceStep::GameFolder || outcome.m_step == ReplaceStep::ProgramFolder ||
                       outcome.m_step == ReplaceStep::Target);
}

// "runas" can raise the rights of a limited token of a split pair (an administrator under UAC),
// and of a standard user while UAC asks for an administrator's password. With UAC off it starts
// the copy with the same rights, and a full token has nothing to gain.
bool ElevationCanHelp()
{
    const TokenRights rights = g_elevationSeams.rights();
    if (rights.type == TokenElevationTypeLimited) return true;
    return rights.type == TokenElevationTypeDefault && !rights.administrator && g_elevationSeams.uacEnabled();
}

uint32_t SystemFinalPath(const std::wstring& folder, std::wstring& path)
{
    return FileSystem::ResolveFinalPath(folder, path);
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

HANDLE OpenPipeForWriting(const wchar_t* name, DWORD flags)
{
    const HANDLE pipe = ::CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

// The process that started this one, as the system recorded it at the start; 0 when unknown.
DWORD ParentProcessId()
{
    Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
    }
    return 0;
}

// 0 when it cannot be read.
uint64_t CreationTime(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

HANDLE OpenProcessToQuery(DWORD id)
{
    return ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
}

// A process of another account (a standard user's window, when an administrator's password was
// typed) lets an administrator in only with the debug privilege: enabled on this thread alone,
// for this one open.
HANDLE OpenWithDebugPrivilege(DWORD id)
{
    if (!::ImpersonateSelf(SecurityImpersonation)) return nullptr;
    HANDLE process = nullptr;
    Handle token;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, token.Receive())) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // The call succeeds without the privilege, and says so only in the last error.
        if (::LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &privileges.Privileges[0].Luid) &&
            ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(privileges), nullptr, nullptr) &&
            ::GetLastError() == ERROR_SUCCESS)
            process = g_copySeams.openProcess(id);
    }
    ::RevertToSelf();
    return process;
}

bool SystemServedByStarter(HANDLE pipe)
{
    ULONG serverId = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &serverId)) return false;
    HANDLE opened = g_copySeams.openProcess(serverId);
    if (!opened && ::GetLastError() == ERROR_ACCESS_DENIED) opened = OpenWithDebugPrivilege(serverId);
    const Handle server(opened);
    return server && StartedThisProcess(server.Get(), ParentProcessId());
}

} // namespace

ElevationSeams g_elevationSeams = {LaunchElevated, ThisProcessRights, SystemUacEnabled, nullptr, SystemFinalPath};
CopySeams g_copySeams = {OpenPipeForWriting, SystemServedByStarter, OpenProcessToQuery};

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
            outcome.m_code = ERROR_NOT_ENOUGH_MEMORY;
            outcome.m_step = ReplaceStep::None;
            outcome.m_message = ComposeErrorMessage(L"替换失败", ERROR_NOT_ENOUGH_MEMORY);
        } catch (...) {
            outcome.m_message.clear();
        }
    }
    return outcome;
}

HANDLE CreateReportPipe(const std::wstring& channel)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kPipeSecurity, SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES security{sizeof(security), descriptor, FALSE};
    // One instance, made before the copy starts: nobody else can serve under this name.
    const HANDLE pipe = ::CreateNamedPipeW(
        PipeName(channel).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kReportLimit, 0,
        &security);
    const DWORD code = ::GetLastError();
    ::LocalFree(descriptor);
    ::SetLastError(code);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

bool ReceiveReport(HANDLE pipe, HANDLE process, ReplaceOutcome& outcome)
{
    const DWORD copyId = ::GetProcessId(process);
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event || copyId == 0) return false;
    std::vector<char> buffer(kReportLimit);
    for (;;) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.Get();
        ::ResetEvent(event.Get());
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
            // The copy connects before it touches anything and reports once it has replaced.
            overlapped = OVERLAPPED{};
            overlapped.hEvent = event.Get();
            ::ResetEvent(event.Get());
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

HANDLE ConnectToChannel(const std::wstring& channel)
{
    const std::wstring name = PipeName(channel);
    // The window may be busy sending away another client for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (const HANDLE pipe = g_copySeams.openPipe(name.c_str(), SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION))
            return pipe;
        if (::GetLastError() != ERROR_PIPE_BUSY) return nullptr;
        ::WaitNamedPipeW(name.c_str(), 500);
    }
    return nullptr;
}

bool StartedThisProcess(HANDLE server, DWORD parentId)
{
    // A parent is older than its child; a process that took an ended parent's id is younger.
    const uint64_t serverCreated = CreationTime(server);
    return parentId != 0 && ::GetProcessId(server) == parentId && serverCreated != 0 &&
           serverCreated < CreationTime(::GetCurrentProcess()) && SameProgramFile(server, ::GetCurrentProcess());
}

bool ServedByStarter(HANDLE pipe)
{
    return g_copySeams.servedByStarter(pipe);
}

bool SendReport(HANDLE pipe, const ReplaceOutcome& outcome)
{
    const std::vector<char> report = EncodeReport(outcome);
    DWORD written = 0;
    if (!::WriteFile(pipe, report.data(), static_cast<DWORD>(report.size()), &written, nullptr) ||
        written != report.size())
        return false;
    // Until the window has read it: the report must not die with this process.
    ::FlushFileBuffers(pipe);
    return true;
}

uint32_t FolderForElevatedCopy(const std::wstring& folder, std::wstring& handed)
{
    std::wstring absolute;
    if (const uint32_t code = FileSystem::MakeAbsolute(folder, absolute)) return code;
    // A share, and a letter that is no fixed drive here (a mapped one), are not even opened: the
    // lookup could hang, and the elevated session has neither.
    if (!OnFixedDrive(absolute, SystemDriveType)) return ERROR_NOT_SUPPORTED;
    std::wstring final;
    if (const uint32_t code = g_elevationSeams.finalPath(absolute, final)) return code;
    const std::wstring lead = L"\\\\?\\";
    if (final.compare(0, lead.size(), lead) == 0) final.erase(0, lead.size());
    // What resolves to a share ("UNC\..." after the lead) or to another kind of drive stays out.
    if (!OnFixedDrive(final, SystemDriveType)) return ERROR_NOT_SUPPORTED;
    handed = final;
    return 0;
}

bool OffersElevation(const ReplaceOutcome& outcome, const std::wstring& folder)
{
    if (outcome.m_succeeded || !RefusedForRights(outcome) || !ElevationCanHelp()) return false;
    std::wstring handed;
    return FolderForElevatedCopy(folder, handed) == 0;
}

namespace {

ReplaceOutcome RetryElevated(HWND owner, const std::wstring& folder, bool& declined)
{
    ReplaceOutcome outcome;
    // The copy gets the folder as its own session can reach it.
    ElevatedRequest request{NewChannel(), std::wstring()};
    if (const uint32_t code = FolderForElevatedCopy(folder, request.folder)) {
        outcome.m_message = ComposeErrorMessage(L"替换失败", code);
        return outcome;
    }
    Handle pipe(request.channel.empty() ? nullptr : CreateReportPipe(request.channel));
    if (!pipe) {
        outcome.m_message = ComposeErrorMessage(L"替换失败", ::GetLastError());
        return outcome;
    }
    HANDLE started = nullptr;
    if (const uint32_t code = g_elevationSeams.launch(owner, ElevatedArguments(request), started)) {
        declined = code == ERROR_CANCELLED;
        outcome.m_message = ComposeErrorMessage(L"替换失败", code);
        return outcome;
    }
    Handle process(started);
    ReplaceOutcome reported;
    const bool received = process.Get() && ReceiveReport(pipe.Get(), process.Get(), reported);
    // A success counts only from a copy that also ends as one that replaced the file.
    DWORD exitCode = STILL_ACTIVE;
    if (process.Get() && ::WaitForSingleObject(process.Get(), kCopyEndMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.Get(), &exitCode);
    if (received && (!reported.m_succeeded || exitCode == 0)) return reported;
    outcome.m_message = L"替换失败：以管理员身份运行的程序没有报告结果。";
    return outcome;
}

} // namespace

ElevatedResult ReplaceElevated(HWND owner, const std::wstring& folder)
{
    ElevatedResult result;
    result.outcome = RetryElevated(owner, folder, result.declined);
    // An administrator's rights were not enough: running as administrator is no advice here.
    if (!result.outcome.m_succeeded) result.outcome.m_message = WithoutWritableHint(result.outcome.m_message);
    return result;
}
