#include "UnpackerFolder.h"

#include <windows.h>

#include "FileSystem.h"

const wchar_t kRunsFromArchiveStatus[] =
    L"程序正在压缩包中运行。请先将压缩包全部解压到一个文件夹，再运行解压后的 Varnelle.exe。";
const wchar_t kRunsFromArchiveSourceLine[] = L"程序在压缩包中：请先全部解压";

namespace {

// Unpackers name their folders in ASCII; the archive's own name may be anything.
std::wstring AsciiLower(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

bool StartsWith(const std::wstring& text, const std::wstring& lead)
{
    return text.compare(0, lead.size(), lead) == 0;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether text[from, to) is not empty and holds only characters that `accept` takes.
template <typename Accept>
bool RunOf(const std::wstring& text, size_t from, size_t to, Accept accept)
{
    if (from >= to || to > text.size()) return false;
    for (size_t i = from; i < to; ++i) {
        if (!accept(text[i])) return false;
    }
    return true;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsHexDigit(wchar_t c)
{
    return IsDigit(c) || (c >= L'a' && c <= L'f');
}

bool IsLetter(wchar_t c)
{
    return c >= L'a' && c <= L'z';
}

// The long form of an existing path (an 8.3 name of TEMP is common), without the "\\?\" lead,
// normalised and without trailing separators.
std::wstring Comparable(const std::wstring& path)
{
    std::wstring text = path;
    const std::wstring asked = FileSystem::LongPathForm(path);
    const DWORD needed = GetLongPathNameW(asked.c_str(), nullptr, 0);
    if (needed != 0) {
        std::wstring buffer(needed, L'\0');
        const DWORD count = GetLongPathNameW(asked.c_str(), &buffer[0], needed);
        if (count != 0 && count < needed) {
            buffer.resize(count);
            text = buffer;
        }
    }
    if (StartsWith(text, L"\\\\?\\UNC\\")) {
        text = L"\\\\" + text.substr(8);
    } else if (StartsWith(text, L"\\\\?\\")) {
        text = text.substr(4);
    }
    text = FileSystem::NormalizePath(text);
    while (!text.empty() && text.back() == L'\\') {
        text.pop_back();
    }
    return text;
}

// Letter case ignored as the file system ignores it.
bool SameText(const std::wstring& left, size_t leftLength, const std::wstring& right)
{
    return CompareStringOrdinal(left.c_str(), static_cast<int>(leftLength), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

bool IsUnpackerFolderName(const std::wstring& folder)
{
    const std::wstring name = AsciiLower(folder);
    const size_t size = name.size();

    // Explorer: "Temp1_Varnelle-1.0.0.zip".
    if (StartsWith(name, L"temp")) {
        size_t i = 4;
        while (i < size && IsDigit(name[i])) ++i;
        if (i > 4 && i < size && name[i] == L'_' && EndsWith(name, L".zip") && size > i + 1 + 4) return true;
    }
    // WinRAR: "Rar$EXa1234.5678", "Rar$DIa1234.5678" for a drag, ".rartemp" added by later versions.
    if ((StartsWith(name, L"rar$ex") || StartsWith(name, L"rar$di")) && size > 6) return true;
    // 7-Zip: "7zO" (open), "7zE" (drag) or "7zS" (self-extractor) with hex digits; ".tmp" from old versions.
    if (StartsWith(name, L"7z") && size > 3 && IsLetter(name[2])) {
        const size_t end = EndsWith(name, L".tmp") ? size - 4 : size;
        if (RunOf(name, 3, end, IsHexDigit)) return true;
    }
    // Bandizip: "BNZ.6a153c8824bc5259".
    if (StartsWith(name, L"bnz.") && RunOf(name, 4, size, IsHexDigit)) return true;
    // 360压缩 extracts into "360zip$Temp\360$<n>", 好压 into "HZ$D.816.1632".
    if (name == L"360zip$temp") return true;
    return StartsWith(name, L"hz$d.") && size > 5;
}

bool RunsFromUnpackerFolder(const std::wstring& programDirectory, const std::wstring& tempDirectory)
{
    if (programDirectory.empty() || tempDirectory.empty()) return false;
    const std::wstring program = Comparable(programDirectory);
    const std::wstring temp = Comparable(tempDirectory);
    if (temp.empty() || program.size() <= temp.size() + 1 || program[temp.size()] != L'\\' ||
        !SameText(program, temp.size(), temp)) {
        return false;
    }
    const size_t begin = temp.size() + 1;
    const size_t end = program.find(L'\\', begin);
    return IsUnpackerFolderName(program.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
}

std::wstring UserTempDirectory()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD count = GetTempPathW(MAX_PATH + 1, buffer);
    return count == 0 || count > MAX_PATH ? std::wstring() : std::wstring(buffer, count);
}
