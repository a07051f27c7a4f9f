#include "benchmain.h"

#include "portenvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace veltrane::bench {

int runBenchmarks(int argc, char** argv, App app, const std::function<void()>& beforeRun) {
    // Neither a console built here nor one started from here reaches the
    // machine's own serial ports.
    test::mapPorts();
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

} // namespace veltrane::bench
