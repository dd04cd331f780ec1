#pragma once

#include <windows.h>

#include "Afx.h"
#include "GdiPlus.h"

class CVarnelleApp : public CWinApp {
public:
    CVarnelleApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override;
    int ExitInstance() override { return m_exitCode; }

    // The process's exit code; only the elevated copy sets another than 0.
    int m_exitCode = 0;
};

// True when the command-line tail, trimmed of white space, is exactly the preview switch.
bool IsPreviewCommandLine(const wchar_t* commandLine);

// The process-wide services start-up depends on; tests swap them to make start-up fail.
struct StartupServices {
    BOOL (*oleInit)();
    bool (*loadGdiplus)();
    gp::Status(WINAPI* gdiplusStartup)(ULONG_PTR*, const gp::GdiplusStartupInput*, gp::GdiplusStartupOutput*);
};
extern StartupServices g_startupServices;
