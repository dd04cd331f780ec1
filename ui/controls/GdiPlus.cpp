#include "GdiPlus.h"

#include "SystemLibrary.h"

namespace gp {

namespace {

HMODULE g_module = nullptr;

// Windows 7 and 8 may keep GDI+ only in the side-by-side store, which the manifest names. A plain
// name is loaded only while that redirection holds: it then never reaches a search of the
// program's folder.
HMODULE LoadFromSideBySide()
{
    if (!RedirectedSideBySide(L"gdiplus.dll")) return nullptr;
    return g_loadLibraryEx(L"gdiplus.dll", nullptr, 0);
}

} // namespace

bool LoadGdiPlus()
{
    if (g_module) return true;
    HMODULE module = LoadSystemLibrary(L"gdiplus.dll");
    if (!module) module = LoadFromSideBySide();
    if (!module) return false;

    // Every function is found before any is taken, so a GDI+ without one of them stays unused.
    const auto find = [module](const char* name) { return ::GetProcAddress(module, name); };
#define VARNELLE_GDIPLUS_FIND(name) \
    if (!find(#name)) return false;
    VARNELLE_GDIPLUS_FUNCTIONS(VARNELLE_GDIPLUS_FIND)
#undef VARNELLE_GDIPLUS_FIND
#define VARNELLE_GDIPLUS_TAKE(name) \
    name = reinterpret_cast<detail::name##Function>(reinterpret_cast<void*>(find(#name)));
    VARNELLE_GDIPLUS_FUNCTIONS(VARNELLE_GDIPLUS_TAKE)
#undef VARNELLE_GDIPLUS_TAKE
    g_module = module;
    return true;
}

HMODULE GdiPlusModule()
{
    return g_module;
}

} // namespace gp
