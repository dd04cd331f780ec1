#pragma once

// For tests of programs that link the controls library: stands in for oleacc's property services
// (Wine's refuse every call with E_NOTIMPL) and keeps, per window, what the program set. As
// Windows 7's services, it knows no live setting and refuses as a whole a call that names one.
#include <windows.h>
#include <oleacc.h>

#include <map>
#include <string>
#include <vector>

#include "AccessibleProps.h"

namespace guitest {

// The documented identifiers, written out here so that a wrong one in the program shows.
constexpr GUID kLiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr GUID kDescriptionProperty = {0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};
constexpr GUID kHelpTextProperty = {0x08555685, 0x0977, 0x45c7, {0xa7, 0xa6, 0xab, 0xaf, 0x56, 0x84, 0x12, 0x1a}};
constexpr DWORD kLiveRegionChanged = 0x8019; // EVENT_OBJECT_LIVEREGIONCHANGED

// A COM object is ended through Release, never deleted through its interface: the interface's
// destructor need not be virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Installed for as long as it lives.
class AccPropRecorder : public IAccPropServices {
public:
    explicit AccPropRecorder(bool windows7 = false) : m_windows7(windows7), m_saved(g_createAccPropServices)
    {
        s_current = this;
        g_createAccPropServices = [](IAccPropServices** services) {
            *services = s_current;
            return S_OK;
        };
    }
    virtual ~AccPropRecorder()
    {
        g_createAccPropServices = m_saved;
        s_current = nullptr;
    }
    AccPropRecorder(const AccPropRecorder&) = delete;
    AccPropRecorder& operator=(const AccPropRecorder&) = delete;

    std::map<HWND, LONG> liveSetting;
    std::map<HWND, std::wstring> description;
    std::map<HWND, std::wstring> helpText;
    std::vector<HWND> cleared; // one entry per clear that took

    HRESULT WINAPI SetHwndProp(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp, VARIANT var) override
    {
        if (!IsClient(idObject, idChild) || !Knows(idProp)) return E_INVALIDARG;
        if (::IsEqualGUID(idProp, kLiveSettingProperty) && var.vt == VT_I4) {
            liveSetting[hwnd] = var.lVal;
            return S_OK;
        }
        if (var.vt == VT_BSTR) return SetHwndPropStr(hwnd, idObject, idChild, idProp, var.bstrVal);
        return E_INVALIDARG;
    }
    HRESULT WINAPI SetHwndPropStr(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp, LPCWSTR str) override
    {
        if (!IsClient(idObject, idChild)) return E_INVALIDARG;
        if (::IsEqualGUID(idProp, kDescriptionProperty)) {
            description[hwnd] = str;
        } else if (::IsEqualGUID(idProp, kHelpTextProperty)) {
            helpText[hwnd] = str;
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    HRESULT WINAPI ClearHwndProps(HWND hwnd, DWORD idObject, DWORD idChild, const MSAAPROPID* props,
                                  int count) override
    {
        if (!IsClient(idObject, idChild) || props == nullptr || count < 1) return E_INVALIDARG;
        for (int i = 0; i < count; ++i) {
            if (!Knows(props[i])) return E_INVALIDARG;
        }
        for (int i = 0; i < count; ++i) {
            if (::IsEqualGUID(props[i], kLiveSettingProperty)) liveSetting.erase(hwnd);
            if (::IsEqualGUID(props[i], kDescriptionProperty)) description.erase(hwnd);
            if (::IsEqualGUID(props[i], kHelpTextProperty)) helpText.erase(hwnd);
        }
        cleared.push_back(hwnd);
        return S_OK;
    }

    // Lives on the test's stack.
    HRESULT WINAPI QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return 2; }
    ULONG WINAPI Release() override { return 1; }

    // Not used by the program.
    HRESULT WINAPI SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override { return E_NOTIMPL; }

private:
    static bool IsClient(DWORD idObject, DWORD idChild)
    {
        return idObject == static_cast<DWORD>(OBJID_CLIENT) && idChild == CHILDID_SELF;
    }
    bool Knows(const MSAAPROPID& prop) const
    {
        if (::IsEqualGUID(prop, kLiveSettingProperty)) return !m_windows7;
        return ::IsEqualGUID(prop, kDescriptionProperty) || ::IsEqualGUID(prop, kHelpTextProperty);
    }
    static inline AccPropRecorder* s_current = nullptr;
    bool m_windows7;
    AccPropServicesFactory m_saved;
};
#pragma GCC diagnostic pop

} // namespace guitest
