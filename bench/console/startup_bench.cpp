// Start-up of the real console, build/veltrane, measured from outside: from
// the moment it is started to the moment the X server reports its window
// "Veltrane v1.1" as viewable. Needs an X server (DISPLAY); the table runs
// it under scripts/with-xvfb. Each iteration is one start, then the console
// is closed with SIGTERM, which it takes as a close of its window.

#include "bench/support/benchmain.h"
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGiveUpMs = 20000;

// Whether the X server shows a viewable window of that name.
bool windowShown() {
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
               {QStringLiteral("-name"), QStringLiteral("Veltrane v1.1")});
    if (!info.waitForFinished(5000))
        return false;
    return info.exitCode() == 0 && info.readAllStandardOutput().contains("Map State: IsViewable");
}

void BM_StartUpToShownWindow(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X server: run it under scripts/with-xvfb");
        return;
    }
    if (windowShown()) {
        state.SkipWithError("a console window is already shown on this display");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (auto _ : state) {
        QProcess console;
        console.setProcessEnvironment(env);
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = Clock::now();
        console.start(QStringLiteral(VELTRANE_CONSOLE_EXE), {});
        bool shown = false;
        while (!(shown = windowShown()) && console.state() != QProcess::NotRunning &&
               Clock::now() - start < std::chrono::milliseconds(kGiveUpMs)) {
        }
        const auto end = Clock::now();
        console.terminate();
        if (!console.waitForFinished(5000)) {
            console.kill();
            console.waitForFinished();
        }
        if (!shown) {
            state.SkipWithError("the console's window was never shown");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Gone from the screen before the next start.
        const auto closed = Clock::now();
        while (windowShown() && Clock::now() - closed < std::chrono::milliseconds(kGiveUpMs)) {
        }
    }
}
BENCHMARK(BM_StartUpToShownWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return veltrane::bench::runBenchmarks(argc, argv, veltrane::bench::App::Core);
}
