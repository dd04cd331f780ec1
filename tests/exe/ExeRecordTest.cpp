// The version record and the manifest, read back from the built Varnelle.exe through the
// system's own readers (version.dll and activation contexts), not from the source files.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExeTestSupport.h"
#include "SystemLibrary.h"

namespace {

struct VersionReader {
    using SizeFunction = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFunction = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFunction = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    // version.dll is no KnownDLL either: the test loads it as the program would.
    SizeFunction size = SystemFunction<SizeFunction>(L"version.dll", "GetFileVersionInfoSizeW");
    InfoFunction info = SystemFunction<InfoFunction>(L"version.dll", "GetFileVersionInfoW");
    QueryFunction query = SystemFunction<QueryFunction>(L"version.dll", "VerQueryValueW");
    std::vector<BYTE> block;

    bool Read(const std::wstring& file)
    {
        if (!size || !info || !query) return false;
        DWORD ignored = 0;
        block.resize(size(file.c_str(), &ignored));
        return !block.empty() && info(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data());
    }
    const void* Value(const wchar_t* path, UINT* length) const
    {
        void* value = nullptr;
        *length = 0;
        return query(block.data(), path, &value, length) ? value : nullptr;
    }
    std::wstring String(const wchar_t* name) const
    {
        UINT length = 0;
        const auto* text =
            static_cast<const wchar_t*>(Value((std::wstring(L"\\StringFileInfo\\080404B0\\") + name).c_str(), &length));
        return text ? std::wstring(text, wcsnlen(text, length)) : L"<missing>";
    }
};

TEST(ExeRecord, VersionRecordNamesTheProgramAndItsMaker)
{
    VersionReader reader;
    ASSERT_TRUE(reader.Read(exetest::ProgramPath()));

    UINT length = 0;
    const auto* translation = static_cast<const WORD*>(reader.Value(L"\\VarFileInfo\\Translation", &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 1200);

    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } strings[] = {
        {L"CompanyName", L"Qorvath"},
        {L"FileDescription", L"Varnelle - Qorvath"},
        {L"FileVersion", L"1.0.0.0"},
        {L"InternalName", L"Varnelle"},
        {L"LegalCopyright", L"Copyright © 2026 Qorvath"},
        {L"OriginalFilename", L"Varnelle.exe"},
        {L"ProductName", L"Varnelle - Qorvath"},
        {L"ProductVersion", L"1.0.0.0"},
    };
    for (const auto& s : strings) {
        SCOPED_TRACE(testing::Message() << s.name);
        EXPECT_EQ(reader.String(s.name), s.value);
    }

    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(reader.Value(L"\\", &length));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

// The program's manifest as the system reads it when the program starts.
class Manifest : public testing::Test {
protected:
    void SetUp() override
    {
        ACTCTXW request{};
        request.cbSize = sizeof(request);
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = m_program.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);
        m_context = ::CreateActCtxW(&request);
        ASSERT_NE(m_context, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
    }
    void TearDown() override
    {
        if (m_context != INVALID_HANDLE_VALUE) ::ReleaseActCtx(m_context);
    }

    std::wstring Setting(const wchar_t* space, const wchar_t* name) const
    {
        wchar_t value[128] = {};
        SIZE_T written = 0;
        if (!::QueryActCtxSettingsW(0, m_context, space, name, value, 128, &written)) return L"<missing>";
        return value;
    }

    std::wstring m_program = exetest::ProgramPath();
    HANDLE m_context = INVALID_HANDLE_VALUE;
};

TEST_F(Manifest, DeclaresPerMonitorAwarenessWithItsFallbacks)
{
    // Version 2 where the system has it, version 1 before; True/PM for systems older still.
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
              L"PerMonitorV2, PerMonitor");
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"True/PM");
}

TEST_F(Manifest, RunsAsInvoker)
{
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    ASSERT_TRUE(
        ::QueryActCtxW(0, m_context, nullptr, RunlevelInformationInActivationContext, &level, sizeof(level), nullptr));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_FALSE(level.UiAccess);
}

TEST_F(Manifest, LoadsCommonControlsSideBySide)
{
    // comctl32 is loaded at run time by its plain name: this redirection makes it version 6 from
    // the side-by-side store.
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(::ActivateActCtx(m_context, &cookie));
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof(data);
    const BOOL redirected =
        ::FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data);
    ::DeactivateActCtx(0, cookie);
    EXPECT_TRUE(redirected);
}

TEST_F(Manifest, SupportsWindows7To11)
{
    SIZE_T needed = 0;
    ::QueryActCtxW(0, m_context, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
    ASSERT_GE(needed, sizeof(DWORD));
    std::vector<BYTE> bytes(needed);
    ASSERT_TRUE(::QueryActCtxW(0, m_context, nullptr, CompatibilityInformationInActivationContext, bytes.data(),
                               bytes.size(), &needed));
    const DWORD count = *reinterpret_cast<const DWORD*>(bytes.data());
    // Windows 10 added a 64-bit field to each element: the stride tells which layout this is.
    ASSERT_GT(count, 0u);
    const size_t stride = needed >= 8 + count * 32 ? 32 : 20;
    const size_t first = stride == 32 ? 8 : 4;
    std::vector<std::wstring> ids;
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* element = bytes.data() + first + i * stride;
        const auto* id = reinterpret_cast<const GUID*>(element);
        const auto type = *reinterpret_cast<const DWORD*>(element + sizeof(GUID));
        if (type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) continue;
        wchar_t text[40] = {};
        ::StringFromGUID2(*id, text, 40);
        ids.push_back(text);
    }
    // Windows 7, 8, 8.1, and 10 (which 11 shares).
    EXPECT_EQ(ids, (std::vector<std::wstring>{
                       L"{35138B9A-5D96-4FBD-8E2D-A2440225F93A}", L"{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}",
                       L"{1F676C76-80E1-4239-95BB-83D0F6D0DA78}", L"{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}"}));
}

} // namespace
