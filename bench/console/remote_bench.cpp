// Back-to-back scanning through ser2net on loopback against the same over a
// pseudo-terminal: the simulator (paced at the wire's 5760 bytes a second,
// records back to back), the real serial control NETComm with no window,
// armed for 15 bytes as the console arms it. Each run streams for
// --seconds=N (default 5) and counts the records the board sent whole (its
// --stats line) against those the control delivered, each one checked to
// start with the product and revision bytes, so a record cut or shifted
// counts as garbled.
//
//   remote_bench --seconds=10 --benchmark_filter=BM_ScanThrough/line:1

#include "bench/support/boardrun.h"
#include "bench/support/servedline.h"
#include "link/netcomm.h"
#include "tests/support/ser2netserver.h"
#include "tests/support/wait.h"

#include "bench/support/benchmain.h"
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace veltrane::bench {
namespace {

int gSeconds = 5;

constexpr int kRecordBytes = 15;
const QByteArray kScanOn("\x31\x36", 2);
const QByteArray kScanOff("\x30\x35", 2);
const QByteArray kRecordStart("\x56\x11", 2); // product and revision

// After the board is told to stop, the stream counts as ended once nothing
// new has come for this long.
constexpr int kQuietMs = 400;

using Line = ServedLine;

// Opens `comm` as the console does and waits for the outcome.
bool openAsTheConsole(NETComm& comm) {
    comm.setBuffersize(2048);
    comm.setSettings(QStringLiteral("57600,N,8,1"));
    bool finished = false;
    const QMetaObject::Connection connection = QObject::connect(
        &comm, &SerialControl::openFinished, &comm, [&finished] { finished = true; });
    const OpenResult result = comm.setIsopen(true);
    if (result.pending)
        test::waitFor([&] { return finished; }, 5000);
    QObject::disconnect(connection);
    return result.ok() && comm.isopen();
}

void BM_ScanThrough(benchmark::State& state) {
    const auto line = static_cast<Line>(state.range(0));
    for (auto _ : state) {
        BoardRun board({QStringLiteral("--scan-interval"), QStringLiteral("0")});
        if (board.device().isEmpty()) {
            state.SkipWithError("the simulator did not start");
            return;
        }
        test::Ser2netServer server;
        const QString device = deviceFor(line, board.device(), server);
        if (line != kDirect && !server.start()) {
            state.SkipWithError("ser2net did not start (scripts/install-deps installs it)");
            return;
        }
        auto comm = std::make_unique<NETComm>([device](int) { return std::optional(device); });
        if (!openAsTheConsole(*comm)) {
            state.SkipWithError("the port did not open");
            return;
        }

        std::uint64_t handled = 0;
        std::uint64_t garbled = 0;
        QObject::connect(comm.get(), &SerialControl::PortEvent, comm.get(), [&] {
            const QByteArray record = comm->input().bytes;
            ++handled;
            if (record.size() != kRecordBytes || !record.startsWith(kRecordStart))
                ++garbled;
        });
        // As Scan SPI On does it: flush, arm for one record, start.
        comm->setInputlength(0);
        comm->input();
        comm->setInputlength(kRecordBytes);
        comm->setOncommreceivethreshold(kRecordBytes);
        comm->setInputmode(InputMode::Binary);
        QElapsedTimer clock;
        clock.start();
        comm->setOutput(kScanOn);
        test::settle(gSeconds * 1000);
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;

        // Every record still coming is taken before the count.
        comm->setOutput(kScanOff);
        waitForQuiet([&] { return handled; }, kQuietMs);
        const double dropped = double(comm->droppedBytes());
        comm.reset();
        const std::optional<BoardSent> sent = board.stop();
        if (!sent) {
            state.SkipWithError("the board gave no count");
            return;
        }
        state.counters["sent"] = double(sent->records);
        state.counters["handled"] = double(handled);
        state.counters["lost"] = double(sent->records) - double(handled);
        state.counters["garbled"] = double(garbled);
        state.counters["dropped_bytes"] = dropped;
        state.counters["sent_per_s"] = double(sent->records) / elapsed;
        state.counters["handled_per_s"] = double(handled) / elapsed;
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_ScanThrough)
    ->ArgName("line")
    ->Arg(kDirect)
    ->Arg(kRfc2217)
    ->Arg(kTcp)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    // Our own option first, so that the benchmark library does not see it.
    veltrane::bench::takeSecondsOptions(argc, argv, {{"--seconds=", &veltrane::bench::gSeconds}});

    return veltrane::bench::runBenchmarks(argc, argv, veltrane::bench::App::Core, [] {
        benchmark::AddCustomContext("seconds", std::to_string(veltrane::bench::gSeconds));
    });
}
