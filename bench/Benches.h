#pragma once

#include <string>
#include <vector>

#include "BenchSupport.h"

namespace bench {

struct StartupSubjects {
    std::wstring app;      // the shipped exe: idle memory
    std::wstring appTimed; // the same program with the start-up probe
    std::wstring bare;     // a bare window, and one that also starts the program's services
    std::wstring services;
    std::wstring content; // the services window with a line of the interface font and a picture
    std::wstring endedThread; // that window once one thread has started and ended: idle memory
};

// Start-up to the painted, idle window, where that time goes, and the idle memory of that
// window, for the program and both bare windows, all run as child processes from copies in a
// prepared folder.
void RunStartupBench(const StartupSubjects& exes, int reps, std::vector<Row>& rows);

// CMainDlg::RefreshState on a live dialog against the raw status queries it needs.
void RunRefreshBench(int reps, std::vector<Row>& rows);

// ReplaceConfigFile against a raw temporary copy and swap, at several file sizes.
void RunReplaceBench(int reps, std::vector<Row>& rows);

// The search for the game at start-up (run synchronously here) against the registry and drive
// queries it needs.
void RunDetectBench(int reps, std::vector<Row>& rows);

} // namespace bench
