#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Afx.h"

class CVarnelleApp : public CWinApp {
public:
    CVarnelleApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override;
};

// True when the command-line tail, trimmed of white space, is exactly the preview switch.
bool IsPreviewCommandLine(const wchar_t* commandLine);

// The process-wide services start-up depends on; tests swap them to make start-up fail.
struct StartupServices {
    BOOL (*oleInit)();
    Gdiplus::Status(WINAPI* gdiplusStartup)(ULONG_PTR*, const Gdiplus::GdiplusStartupInput*,
                                            Gdiplus::GdiplusStartupOutput*);
};
extern StartupServices g_startupServices;
