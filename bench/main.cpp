#include "measure.h"

#include "shell/appstate.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // A plain run leaves out the largest size; a filter that names it, such
    // as --benchmark_filter=/1000000, runs it.
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == ".")
        benchmark::SetBenchmarkFilter("-/" + std::to_string(bench::kLargeCards));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connections go before the application and the driver registry.
    shell::app().reset();
    return 0;
}
