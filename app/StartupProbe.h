#pragma once

// Measurement hook for the start-up benchmark; does nothing unless the environment variable
// VARNELLE_BENCH_STARTUP names a file. Then, once the first top-level window of this thread
// has painted and the thread's message queue is empty, it appends the QueryPerformanceCounter
// value to that file as a decimal line and closes that window with WM_CLOSE.
// Call it on the UI thread before the first window is created.
void ArmStartupProbe();
