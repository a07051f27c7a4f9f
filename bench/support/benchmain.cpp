/*
 * Hosts a Google Benchmark run inside a Qt application object. A program with options of its own
 * has to pass them through takeSecondsOptions before runBenchmarks, which ends with status 1 on
 * any argument the library does not recognise.
 */
#include "bench/support/benchmain.h"

#include "tests/support/portenvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace veltrane::bench {

int runBenchmarks(int argc, char** argv, App app, const std::function<void()>& beforeRun) {
    // Neither a console built here nor one started from here reaches the
    // machine's own serial ports.
    test::mapPorts();
    // Declared outside the branches so that the application object outlives beforeRun and every
    // benchmark.
    std::unique_ptr<QCoreApplication> qt;
    if (app == App::Widgets) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qt = std::make_unique<QApplication>(argc, argv);
    } else {
        qt = std::make_unique<QCoreApplication>(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (beforeRun)
        beforeRun();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void takeSecondsOptions(int& argc, char** argv, std::initializer_list<SecondsOption> options) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        bool taken = false;
        for (const SecondsOption& option : options) {
            const std::size_t length = std::strlen(option.prefix);
            // Only the prefix is compared: with "--seconds=", "--seconds=5" stores 5, while
            // "--seconds=x" makes atoi give 0, which is raised to 1.
            if (std::strncmp(argv[i], option.prefix, length) == 0) {
                *option.value = std::max(1, std::atoi(argv[i] + length));
                taken = true;
                break;
            }
        }
        // Closes up the remaining arguments in place; kept never exceeds i, so no unread argument
        // is overwritten.
        if (!taken)
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace veltrane::bench
