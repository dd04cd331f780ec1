#include "VarnelleApp.h"

// The one application object; the framework's entry point runs its InitInstance.
CVarnelleApp theApp;
