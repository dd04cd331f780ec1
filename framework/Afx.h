#pragma once

// The thin dialog framework over plain Win32 that the program's windows are written against.
#include <windows.h>
#include <commctrl.h>

#include "App.h"
#include "CommonControls.h"
#include "Controls.h"
#include "Dialog.h"
#include "FolderPicker.h"
#include "Gdi.h"
#include "AfxString.h"
#include "Wnd.h"
