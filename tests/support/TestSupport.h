#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Real folders and files for the tests, under the Windows temp folder.

// A fresh folder, removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

// CreateDirectoryW for every missing element; fails the test on an error.
void MakeFolders(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
// The file's bytes; "<missing>" when it cannot be opened.
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
// Removes a file or a folder tree without following links; attributes are cleared first.
void RemoveTree(const std::wstring& path);
// Names in `folder` that begin with `prefix`, letter case ignored; "." and ".." are not names.
std::vector<std::wstring> NamesStartingWith(const std::wstring& folder, const std::wstring& prefix);
// The text FormatMessageW itself gives for the code, trailing line breaks and spaces cut.
std::wstring SystemText(uint32_t code);
// The same without its closing "。" or ".": the form that stands before "（错误码 N）".
std::wstring SystemTextBeforeCode(uint32_t code);

// A link made for real: a symbolic link to a folder or a file, or a second hard link to a file.
// The platform's own calls where they work, else under Wine a Unix link made with /bin/ln (Wine's
// CreateSymbolicLinkW reports success without making one). Removed when the object goes; Ok()
// is false when no way works.
enum class LinkKind { Symbolic, Hard };

class MadeLink {
public:
    MadeLink(const std::wstring& link, const std::wstring& target, LinkKind kind = LinkKind::Symbolic);
    ~MadeLink();
    MadeLink(const MadeLink&) = delete;
    MadeLink& operator=(const MadeLink&) = delete;

    bool Ok() const { return m_ok; }

private:
    std::wstring m_link;
    bool m_ok = false;
};

// Whether the tests run under Wine rather than Windows.
bool RunningUnderWine();
// Wine's own name for a path on the Unix side; empty when not running under Wine.
std::wstring UnixPathOf(const std::wstring& path);
// Starts a Unix program under Wine (or any program elsewhere) without waiting.
bool StartProcess(const std::wstring& commandLine);
// Polls until `done` holds or about a minute has passed; a child that never finishes fails
// the test through its own later assertion, never through a time limit here.
template <typename Done>
bool WaitFor(Done done);

// Installs a file-system hook for the lifetime of the object.
class HookScope {
public:
    explicit HookScope(FileSystem::Hook hook) : m_previous(FileSystem::SetHook(std::move(hook))) {}
    ~HookScope() { FileSystem::SetHook(m_previous); }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    FileSystem::Hook m_previous;
};

// Makes the replacement see the process as elevated or not, for the lifetime of the object.
class ElevationScope {
public:
    explicit ElevationScope(bool elevated)
        : m_previous(FileSystem::SetElevationHook([elevated] { return elevated; }))
    {
    }
    ~ElevationScope() { FileSystem::SetElevationHook(m_previous); }
    ElevationScope(const ElevationScope&) = delete;
    ElevationScope& operator=(const ElevationScope&) = delete;

private:
    FileSystem::ElevationHook m_previous;
};

// Sets the process's current folder for the lifetime of the object.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::wstring& path);
    ~CurrentDirectoryScope();

private:
    std::wstring m_previous;
};

void SleepBriefly();

// The folder of the running test program.
std::wstring OwnFolder();
// UTF-8 for test output.
std::string Narrow(const std::wstring& text);

template <typename Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < 3000; ++i) {
        if (done()) {
            return true;
        }
        SleepBriefly();
    }
    return done();
}
