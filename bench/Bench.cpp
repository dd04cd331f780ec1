// Runs every benchmark and prints one table: each figure is the median of several repetitions,
// each floor a baseline measured in the same run, and the ratio is figure / floor.
#include <windows.h>
#include <objidl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Afx.h"
#include "Benches.h"
#include "GdiPlus.h"

namespace {

struct Options {
    std::wstring app;
    std::wstring appTimed;
    std::wstring bare;
    std::wstring bareServices;
    std::wstring bareContent;
    std::wstring bareThread;
    int reps = 15;
    double exeBytes = -1;
    std::wstring imports;
    std::wstring importsSystemOnly;
    std::wstring only;
};

bool Wanted(const Options& options, const wchar_t* part)
{
    return options.only.empty() || options.only.find(part) != std::wstring::npos;
}

// Literal formats, so that the compiler checks them against the arguments.
void FormatFigure(char* out, size_t size, double value, const std::string& unit)
{
    if (unit == "us") std::snprintf(out, size, "%9.1f %-3s", value, unit.c_str());
    else std::snprintf(out, size, "%9.2f %-3s", value, unit.c_str());
}

void PrintTable(const std::vector<bench::Row>& rows)
{
    std::printf("%-50s %13s %13s %7s %9s %4s\n", "measure", "figure", "floor", "ratio", "goal", "met");
    std::printf("%s\n", std::string(101, '-').c_str());
    for (const bench::Row& row : rows) {
        char figure[32], floor[32], ratio[16] = "-", goal[16] = "-", met[8] = "-";
        FormatFigure(figure, sizeof(figure), row.figure, row.unit);
        std::snprintf(floor, sizeof(floor), "-");
        if (row.absolute) {
            std::snprintf(goal, sizeof(goal), "<=%g %s", row.goal, row.unit.c_str());
            std::snprintf(met, sizeof(met), "%s", row.figure <= row.goal ? "yes" : "NO");
        } else if (row.floor > 0 && row.figure > 0) {
            FormatFigure(floor, sizeof(floor), row.floor, row.unit);
            std::snprintf(ratio, sizeof(ratio), "%.2f", row.figure / row.floor);
            if (row.goal > 0) {
                std::snprintf(goal, sizeof(goal), "<=%g", row.goal);
                std::snprintf(met, sizeof(met), "%s", row.figure / row.floor <= row.goal ? "yes" : "NO");
            }
        } else if (row.goal > 0) {
            // A failed measurement is never counted as met.
            std::snprintf(met, sizeof(met), "??");
        }
        std::printf("%-50s %13s %13s %7s %9s %4s\n", row.name.c_str(), figure, floor, ratio, goal, met);
    }
    std::printf("\nrepetitions and spread:\n");
    for (const bench::Row& row : rows) {
        if (!row.note.empty()) std::printf("  %-48s %s\n", row.name.c_str(), row.note.c_str());
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        const wchar_t* value = argv[i + 1];
        if (name == L"--app") options.app = value;
        else if (name == L"--app-timed") options.appTimed = value;
        else if (name == L"--bare") options.bare = value;
        else if (name == L"--bare-services") options.bareServices = value;
        else if (name == L"--bare-content") options.bareContent = value;
        else if (name == L"--bare-thread") options.bareThread = value;
        else if (name == L"--reps") options.reps = _wtoi(value) > 0 ? _wtoi(value) : options.reps;
        else if (name == L"--exe-bytes") options.exeBytes = _wtof(value);
        else if (name == L"--imports") options.imports = value;
        else if (name == L"--imports-system-only") options.importsSystemOnly = value;
        else if (name == L"--only") options.only = value;
        else {
            std::fprintf(stderr, "unknown option %ls\n", name.c_str());
            return 2;
        }
    }

    // The process-wide services the program starts too: the dialog paints through GDI+.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    comctl::InitCommonControlsEx(&controls);
    ::OleInitialize(nullptr);
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (!gp::LoadGdiPlus() || gp::GdiplusStartup(&token, &input, nullptr) != gp::Ok) return 3;
    // The dialog reads its profile through the application object; without a registry key it
    // reads nothing.
    CWinApp app(L"VarnelleBench");

    std::vector<bench::Row> rows;
    if (Wanted(options, L"startup") && !options.app.empty() && !options.appTimed.empty() && !options.bare.empty() &&
        !options.bareServices.empty() && !options.bareContent.empty() && !options.bareThread.empty()) {
        std::fprintf(stderr, "start-up and idle memory...\n");
        bench::RunStartupBench(
            {options.app, options.appTimed, options.bare, options.bareServices, options.bareContent, options.bareThread},
            options.reps, rows);
    }
    if (Wanted(options, L"refresh")) {
        std::fprintf(stderr, "state refresh...\n");
        bench::RunRefreshBench(options.reps, rows);
    }
    if (Wanted(options, L"replace")) {
        std::fprintf(stderr, "replacement...\n");
        bench::RunReplaceBench(options.reps, rows);
    }
    if (Wanted(options, L"detect")) {
        std::fprintf(stderr, "game detection...\n");
        bench::RunDetectBench(options.reps, rows);
    }
    if (options.exeBytes >= 0) {
        rows.push_back({"Varnelle.exe size, stripped", "KiB", options.exeBytes / 1024.0, 0, 512,
                        std::to_string(static_cast<long long>(options.exeBytes)) + " bytes", true});
    }

    PrintTable(rows);
    if (!options.imports.empty()) {
        std::printf("\nVarnelle.exe imports: %ls\nonly system DLLs: %ls\n", options.imports.c_str(),
                    options.importsSystemOnly.c_str());
    }

    gp::GdiplusShutdown(token);
    ::OleUninitialize();
    return 0;
}
