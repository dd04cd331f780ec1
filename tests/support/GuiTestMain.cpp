// main() for tests that open windows: the process-wide services the program starts too.
#include <windows.h>

#include <gtest/gtest.h>

#include "CommonControls.h"
#include "GdiPlus.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    comctl::InitCommonControlsEx(&controls);
    ::OleInitialize(nullptr);
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (!gp::LoadGdiPlus() || gp::GdiplusStartup(&token, &input, nullptr) != gp::Ok) return 2;
    const int result = RUN_ALL_TESTS();
    gp::GdiplusShutdown(token);
    ::OleUninitialize();
    return result;
}
