// How long a stream goes on after its stop, and the longest silence inside
// that tail: what the quiet time that a request waits for after a stop must
// cover. The simulator streams continuous scanning or encoder lines, with
// and without a USB adapter's 16 ms latency timer, over a pseudo-terminal or
// through ser2net (rfc2217://, tcp://); the real serial control takes the
// bytes as they come and times each chunk. Each run stops the stream
// --stops=N times (default 20), each after a stream of a random length, and
// reports the longest tail and the longest silence seen before a tail's last
// byte (the quiet time must be longer than that silence, or a request would
// go out before the tail was in).
//
//   quiet_bench --stops=40 --benchmark_filter='BM_TailAfterStop/line:1'

#include "bench/support/benchmain.h"
#include "bench/support/boardrun.h"
#include "bench/support/servedline.h"
#include "link/netcomm.h"
#include "tests/support/ser2netserver.h"
#include "tests/support/wait.h"
#include "wire/linestate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace veltrane::bench {
namespace {

int gStops = 20;

// After this long with nothing coming, a tail is taken to be over.
constexpr int kOverMs = 600;

using Line = ServedLine;
enum Stream { kScan = 0, kEncoder = 1 };

// When each chunk came off the line.
struct Arrivals : LineTap {
    std::vector<LineClock::time_point> times;
    void opened(LineClock::time_point, const QString&, const QString&) override {}
    void closed(LineClock::time_point, const QString&) override {}
    void sent(LineClock::time_point, QByteArrayView) override {}
    void received(LineClock::time_point at, QByteArrayView) override { times.push_back(at); }
    void dropped(LineClock::time_point, QByteArrayView, DropReason) override {}
};

double ms(LineClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_TailAfterStop(benchmark::State& state) {
    const auto line = static_cast<Line>(state.range(0));
    const auto stream = static_cast<Stream>(state.range(1));
    const int latency = static_cast<int>(state.range(2));
    std::mt19937 random(7);
    for (auto _ : state) {
        BoardRun board({QStringLiteral("--latency"), QString::number(latency)});
        test::Ser2netServer server;
        const QString device = deviceFor(line, board.device(), server);
        if (board.device().isEmpty() || (line != kDirect && !server.start())) {
            state.SkipWithError("the simulator or ser2net did not start");
            return;
        }
        NETComm comm([device](int) { return std::optional(device); });
        comm.setSettings(QStringLiteral("57600,N,8,1"));
        bool finished = false;
        QObject::connect(&comm, &SerialControl::openFinished, [&] { finished = true; });
        const OpenResult opened = comm.setIsopen(true);
        if (opened.pending)
            test::waitFor([&] { return finished; }, 5000);
        if (!comm.isopen()) {
            state.SkipWithError("the port did not open");
            return;
        }
        Arrivals arrivals;
        comm.setTap(&arrivals);
        // Read as bytes come, taking nothing: only the times count.
        comm.setInputmode(InputMode::Binary);
        comm.setInputlength(0);
        comm.setOncommreceivethreshold(1);
        QObject::connect(&comm, &SerialControl::PortEvent, [&] { (void)comm.input(); });

        const QByteArray start = stream == kScan ? QByteArray("\x31\x36") : QByteArray("\x31\x33");
        const QByteArray stop = stream == kScan ? QByteArray("\x30\x35") : QByteArray("\x30\x32");
        std::vector<double> tails;
        std::vector<double> silences;
        for (int n = 0; n < gStops; ++n) {
            comm.setOutput(start);
            test::settle(std::uniform_int_distribution<int>(100, 400)(random));
            arrivals.times.clear();
            const LineClock::time_point stopped = LineClock::now();
            comm.setOutput(stop);
            // Until nothing has come for a long while.
            std::size_t seen = 0;
            do {
                seen = arrivals.times.size();
                test::settle(kOverMs);
            } while (arrivals.times.size() != seen);
            LineClock::time_point last = stopped;
            double silence = 0;
            for (const LineClock::time_point at : arrivals.times) {
                if (at < stopped)
                    continue;
                silence = std::max(silence, ms(at - last));
                last = at;
            }
            tails.push_back(ms(last - stopped));
            silences.push_back(silence);
        }
        std::sort(tails.begin(), tails.end());
        std::sort(silences.begin(), silences.end());
        state.counters["tail_ms_median"] = tails[tails.size() / 2];
        state.counters["tail_ms_max"] = tails.back();
        state.counters["silence_ms_max"] = silences.back();
        state.counters["quiet_ms"] = double(kQuietAfterStop.count());
        state.counters["stops"] = double(tails.size());
        comm.setTap(nullptr);
    }
}
BENCHMARK(BM_TailAfterStop)
    ->ArgNames({"line", "stream", "latency"})
    ->ArgsProduct({{kDirect, kRfc2217, kTcp}, {kScan, kEncoder}, {0, 16}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    veltrane::bench::takeSecondsOptions(argc, argv, {{"--stops=", &veltrane::bench::gStops}});
    return veltrane::bench::runBenchmarks(argc, argv, veltrane::bench::App::Core, [] {
        benchmark::AddCustomContext("stops", std::to_string(veltrane::bench::gStops));
    });
}
