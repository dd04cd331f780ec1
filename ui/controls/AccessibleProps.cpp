#include "AccessibleProps.h"

#include <initializer_list>

namespace {

// From the Windows SDK; MinGW's headers lack some, or hide them below Windows 8.
constexpr DWORD kEventLiveRegionChanged = 0x8019; // EVENT_OBJECT_LIVEREGIONCHANGED
constexpr GUID kLiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr GUID kDescriptionProperty = {0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};
// UI Automation's help text (UIA_HelpTextPropertyId), annotated directly by its GUID.
constexpr GUID kHelpTextProperty = {0x08555685, 0x0977, 0x45c7, {0xa7, 0xa6, 0xab, 0xaf, 0x56, 0x84, 0x12, 0x1a}};
constexpr CLSID kAccPropServices = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID kIAccPropServices = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
// The UI Automation values of the live setting.
constexpr LONG kPolite = 1;
constexpr LONG kAssertive = 2;

HRESULT CreateAccPropServices(IAccPropServices** services)
{
    return ::CoCreateInstance(kAccPropServices, nullptr, CLSCTX_INPROC_SERVER, kIAccPropServices,
                              reinterpret_cast<void**>(services));
}

// Runs set with the property services; false when there are none or set fails.
template <typename Set>
bool WithServices(Set set)
{
    IAccPropServices* services = nullptr;
    if (FAILED(g_createAccPropServices(&services)) || services == nullptr) return false;
    const HRESULT result = set(services);
    services->Release();
    return SUCCEEDED(result);
}

} // namespace

AccPropServicesFactory g_createAccPropServices = CreateAccPropServices;

bool SetLiveRegion(HWND hwnd, bool assertive)
{
    return WithServices([&](IAccPropServices* services) {
        VARIANT setting{};
        setting.vt = VT_I4;
        setting.lVal = assertive ? kAssertive : kPolite;
        return services->SetHwndProp(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty,
                                     setting);
    });
}

bool SetAccessibleDescription(HWND hwnd, const wchar_t* text)
{
    return WithServices([&](IAccPropServices* services) {
        const HRESULT description =
            services->SetHwndPropStr(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kDescriptionProperty, text);
        const HRESULT helpText =
            services->SetHwndPropStr(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kHelpTextProperty, text);
        return SUCCEEDED(description) ? description : helpText;
    });
}

void ClearAccessibleProps(HWND hwnd)
{
    WithServices([&](IAccPropServices* services) {
        for (MSAAPROPID property : {kLiveSettingProperty, kDescriptionProperty, kHelpTextProperty})
            services->ClearHwndProps(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &property, 1);
        return S_OK;
    });
}

void NotifyLiveRegionChanged(HWND hwnd)
{
    ::NotifyWinEvent(kEventLiveRegionChanged, hwnd, OBJID_CLIENT, CHILDID_SELF);
}
