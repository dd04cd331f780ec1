#include "App.h"

#include <ole2.h>

#include <cstdlib>
#include <string>

#include "SystemLibrary.h"
#include "Wnd.h"

namespace {

CWinApp* g_app = nullptr;
bool g_oleInitialized = false;

std::wstring ModuleBaseName()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return L"";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

std::wstring SectionKey(const CWinApp& app, const wchar_t* section)
{
    std::wstring key = L"Software\\";
    key += app.m_pszRegistryKey;
    key += L"\\";
    key += app.m_pszProfileName ? app.m_pszProfileName : L"";
    key += L"\\";
    key += section;
    return key;
}

} // namespace

CWinApp::CWinApp(const wchar_t* appName)
{
    g_app = this;
    m_hInstance = ::GetModuleHandleW(nullptr);
    m_pszAppName = _wcsdup(appName ? appName : ModuleBaseName().c_str());
}

CWinApp::~CWinApp()
{
    free(const_cast<wchar_t*>(m_pszAppName));
    free(const_cast<wchar_t*>(m_pszRegistryKey));
    free(const_cast<wchar_t*>(m_pszProfileName));
    if (g_app == this) g_app = nullptr;
}

void CWinApp::SetRegistryKey(const wchar_t* company)
{
    free(const_cast<wchar_t*>(m_pszRegistryKey));
    m_pszRegistryKey = _wcsdup(company);
    free(const_cast<wchar_t*>(m_pszProfileName));
    m_pszProfileName = _wcsdup(m_pszAppName);
}

CString CWinApp::GetProfileStringW(const wchar_t* section, const wchar_t* entry, const wchar_t* defaultValue,
                                   size_t maxLength)
{
    CString fallback(defaultValue);
    if (!m_pszRegistryKey) return fallback;

    const std::wstring key = SectionKey(*this, section);
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), entry, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return fallback;
    // The value may grow between the two calls: retry until it fits.
    for (;;) {
        // The size counts a terminator, which a stored value may lack.
        const size_t count = bytes / sizeof(wchar_t);
        if (count > 0 && count - 1 > maxLength) return fallback;
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        const LSTATUS status =
            ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), entry, RRF_RT_REG_SZ, nullptr, &value[0], &size);
        if (status == ERROR_MORE_DATA) {
            bytes = size;
            continue;
        }
        if (status != ERROR_SUCCESS) return fallback;
        value.resize(wcsnlen(value.c_str(), value.size()));
        if (value.size() > maxLength) return fallback;
        return CString(std::move(value));
    }
}

BOOL CWinApp::WriteProfileStringW(const wchar_t* section, const wchar_t* entry, const wchar_t* value)
{
    if (!m_pszRegistryKey || !section || !entry || !value) return FALSE;
    const std::wstring key = SectionKey(*this, section);
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return FALSE;
    const DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    const LSTATUS status = ::RegSetValueExW(handle, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
    ::RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

HINSTANCE AfxGetResourceHandle()
{
    return ::GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetInstanceHandle()
{
    return ::GetModuleHandleW(nullptr);
}

int AfxMessageBox(const wchar_t* text, UINT type)
{
    CWinApp* app = AfxGetApp();
    HWND owner = nullptr;
    if (app && app->m_pMainWnd && app->m_pMainWnd->IsWindow()) {
        owner = app->m_pMainWnd->GetSafeHwnd();
        // A modal child of the main window (its last active popup) owns the box instead.
        HWND popup = ::GetLastActivePopup(owner);
        if (popup && ::IsWindowEnabled(popup)) owner = popup;
    }
    return ::MessageBoxW(owner, text, app ? app->m_pszAppName : L"", type);
}

BOOL AfxOleInit()
{
    if (g_oleInitialized) return TRUE;
    if (FAILED(::OleInitialize(nullptr))) return FALSE;
    g_oleInitialized = true;
    return TRUE;
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, wchar_t* commandLine, int)
{
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    app->InitInstance();
    const int code = app->ExitInstance();
    if (g_oleInitialized) {
        ::OleUninitialize();
        g_oleInitialized = false;
    }
    return code;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, wchar_t* commandLine, int show)
{
    // Before anything can load a DLL on the program's behalf.
    RestrictDllSearchToSystemFolder();
    return AfxWinMain(instance, previous, commandLine, show);
}
