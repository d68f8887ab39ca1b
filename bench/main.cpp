#include "datagen.h"
#include "measure.h"

#include "shell/appstate.h"
#include "shell/forms/handin.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    // The window benchmarks (the grids, the wait window, the export's grid, the
    // print program's window) paint real widgets, offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::hand_in_to_kit();
    if (argc > 1 && qstrcmp(argv[1], "writer") == 0)
        return bench::run_writer(app.arguments().mid(2));
    if (argc > 1 && qstrcmp(argv[1], "windows") == 0)
        return bench::run_windows(app.arguments().mid(2));
    benchmark::Initialize(&argc, argv);
    // A plain run leaves out the largest size and the eight parallel desks;
    // a filter that names them, such as --benchmark_filter=/1000000 or
    // --benchmark_filter=ParallelOrders, runs them.
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == ".")
        benchmark::SetBenchmarkFilter("-/" + std::to_string(bench::kLargeCards) + "|ParallelOrders.*/8/");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connections go before the application and the driver registry.
    bench::drop_server_databases();
    shell::app().reset();
    return 0;
}
