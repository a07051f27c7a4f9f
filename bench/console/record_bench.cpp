// What recording a session costs the console: continuous scanning at the
// wire's speed (records back to back) from the simulated board over a real
// pseudo-terminal, "Scan Details" and "Graph Track" on, the real window
// offscreen; the console's CPU time for each second of the stream, without
// and with a recording running. The two run in pairs, one after the other,
// --pairs=N times (default 3), each stream --seconds=N long (default 5), so
// a machine that gets busier meanwhile weighs on both alike.
//
//   record_bench --seconds=10 --pairs=5

#include "bench/support/benchmain.h"
#include "bench/support/boardrun.h"
#include "bench/support/consolerig.h"
#include "bench/table/table.h"
#include "ui/sessionrecording.h"
#include "wire/commands.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

namespace veltrane::bench {
namespace {

int gSeconds = 5;
int gPairs = 3;

double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Stream {
    double cpuPerSecond = 0; // CPU seconds of the console for a second of the stream
    double recordsPerSecond = 0;
    double fileBytesPerSecond = 0; // what the recording wrote, while it ran
    bool ok = false;
};

// One stream of `gSeconds`, recorded into `file` unless it is empty.
Stream stream(const QString& file) {
    Stream result;
    BoardRun board({QStringLiteral("--scan-interval"), QStringLiteral("0")});
    if (board.device().isEmpty())
        return result;
    ConsoleRig c(nullptr, board.device());
    if (!c.chooseComm1())
        return result;
    c.click("CheckDetail");
    c.click("CheckTrack");
    if (!file.isEmpty() && !c.window().recording().start(file))
        return result;

    std::uint64_t handled = 0;
    QObject::connect(&c.comm(), &SerialControl::PortEvent, &c.window(), [&] {
        if (c.comm().eventcode() == SerialControl::kEvReceive)
            ++handled;
    });
    c.click("CommandScanOn");
    // The first records come in before the clock starts: a steady stream.
    settle(300);
    const std::uint64_t handledBefore = handled;
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuSeconds();
    settle(gSeconds * 1000);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    const std::uint64_t records = handled - handledBefore;

    c.click("CommandScanOff");
    settle(200);
    if (!file.isEmpty()) {
        c.window().recording().stop();
        if (c.window().recording().recording())
            return result;
        result.fileBytesPerSecond = double(QFileInfo(file).size()) / elapsed;
    }
    result.cpuPerSecond = cpu / elapsed;
    result.recordsPerSecond = double(records) / elapsed;
    result.ok = records > 0;
    return result;
}

void BM_RecordingCost(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        std::vector<double> plain, recording, ratios, plainRate, recordingRate, written;
        for (int pair = 0; pair < gPairs; ++pair) {
            const Stream a = stream({});
            const Stream b = stream(dir.filePath(QStringLiteral("pair-%1.capture").arg(pair)));
            if (!a.ok || !b.ok) {
                state.SkipWithError("a stream did not run (no board, no port or no file)");
                return;
            }
            plain.push_back(a.cpuPerSecond);
            recording.push_back(b.cpuPerSecond);
            ratios.push_back(b.cpuPerSecond / a.cpuPerSecond);
            plainRate.push_back(a.recordsPerSecond);
            recordingRate.push_back(b.recordsPerSecond);
            written.push_back(b.fileBytesPerSecond);
        }
        state.counters["cpu_plain"] = median(plain);
        state.counters["cpu_recording"] = median(recording);
        // Each pair's own ratio, then their median: a pair shares the load.
        state.counters["ratio"] = median(ratios);
        state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["records_per_s_plain"] = median(plainRate);
        state.counters["records_per_s_recording"] = median(recordingRate);
        state.counters["file_bytes_per_s"] = median(written);
        state.counters["pairs"] = gPairs;
        state.SetIterationTime(double(gSeconds) * 2 * gPairs);
    }
}
BENCHMARK(BM_RecordingCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    veltrane::bench::takeSecondsOptions(
        argc, argv,
        {{"--seconds=", &veltrane::bench::gSeconds}, {"--pairs=", &veltrane::bench::gPairs}});
    return veltrane::bench::runBenchmarks(argc, argv, veltrane::bench::App::Widgets, [] {
        benchmark::AddCustomContext("seconds", std::to_string(veltrane::bench::gSeconds));
        benchmark::AddCustomContext("pairs", std::to_string(veltrane::bench::gPairs));
    });
}
