// Stands in for the elevated copy that reported and ended before the window listened: it writes
// its report into the window's pipe and ends at once with the code given, without waiting for the
// window to read it (as the copy's own SendReport does). It knows the report's form: the pipe name
// and a header of magic, success flag and message length, then the message.
// Usage: elevated_report_helper CHANNEL SUCCEEDED(1|0) EXIT_CODE
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) return 2;
    const std::wstring name = std::wstring(L"\\\\.\\pipe\\Qorvath.Varnelle.Report.") + argv[1];
    const std::wstring message = std::wcscmp(argv[2], L"1") == 0 ? L"替换成功，称号开关配置已恢复。" : L"替换失败";
    const uint32_t header[] = {0x54525056, std::wcscmp(argv[2], L"1") == 0 ? 1U : 0U,
                               static_cast<uint32_t>(message.size())};
    std::vector<char> report(sizeof(header) + message.size() * sizeof(wchar_t));
    std::memcpy(report.data(), header, sizeof(header));
    std::memcpy(report.data() + sizeof(header), message.data(), message.size() * sizeof(wchar_t));
    const HANDLE pipe = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const bool sent = WriteFile(pipe, report.data(), static_cast<DWORD>(report.size()), &written, nullptr) &&
                      written == report.size();
    CloseHandle(pipe);
    return sent ? _wtoi(argv[3]) : 4;
}
