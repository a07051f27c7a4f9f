// veltrane-cli measured from outside, as a script runs it, against the
// simulated board on a pseudo-terminal, paced at the wire's rate:
//
//   BM_ScanFollow   `scan --follow --format csv` for --seconds=N (default 5):
//                   rows written per second from the first row on, beside
//                   the records the board says it sent
//   BM_FirstValue   from starting `read 0` to its value on standard output;
//                   the board is started beforehand, untimed
//
//   cli_bench --seconds=30 --benchmark_filter=BM_ScanFollow

#include "bench/support/benchmain.h"
#include "bench/support/boardrun.h"

#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace veltrane::bench {
namespace {

using Clock = std::chrono::steady_clock;

int gSeconds = 5;
constexpr int kGiveUpMs = 20000;

void endCli(QProcess& cli) {
    if (cli.state() == QProcess::NotRunning)
        return;
    // An interrupt stops the board's mode, as a user's Ctrl-C does.
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    if (!cli.waitForFinished(kGiveUpMs)) {
        cli.kill();
        cli.waitForFinished();
    }
}

void BM_ScanFollow(benchmark::State& state) {
    for (auto _ : state) {
        BoardRun board({QStringLiteral("--scan-interval"), QStringLiteral("0")});
        if (board.device().isEmpty()) {
            state.SkipWithError("the simulated board did not start");
            return;
        }
        QProcess cli;
        cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cli.start(QStringLiteral(VELTRANE_CLI_EXE),
                  {QStringLiteral("--port"), board.device(), QStringLiteral("scan"),
                   QStringLiteral("--follow"), QStringLiteral("--format"), QStringLiteral("csv")});

        // The header, then the first row: the clock starts there.
        qint64 lines = 0;
        const auto giveUp = Clock::now() + std::chrono::milliseconds(kGiveUpMs);
        while (lines < 2 && Clock::now() < giveUp && cli.waitForReadyRead(1000))
            lines += cli.readAllStandardOutput().count('\n');
        if (lines < 2) {
            endCli(cli);
            state.SkipWithError("no record came");
            return;
        }
        const qint64 first = lines;
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(gSeconds);
        while (Clock::now() < end) {
            cli.waitForReadyRead(100);
            lines += cli.readAllStandardOutput().count('\n');
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const qint64 inWindow = lines - first;
        endCli(cli);
        lines += cli.readAllStandardOutput().count('\n');
        const std::optional<BoardSent> sent = board.stop();
        if (!sent) {
            state.SkipWithError("the board gave no count");
            return;
        }
        state.counters["rows"] = double(lines - 1);
        state.counters["sent"] = double(sent->records);
        // Every record the board sent whole must have become a row.
        state.counters["lost"] = double(sent->records) - double(lines - 1);
        state.counters["handled_per_s"] = double(inWindow) / elapsed;
        state.counters["sent_per_s"] = double(sent->records) / elapsed;
        state.counters["exit_code"] = cli.exitCode();
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_ScanFollow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_FirstValue(benchmark::State& state) {
    for (auto _ : state) {
        BoardRun board({});
        if (board.device().isEmpty()) {
            state.SkipWithError("the simulated board did not start");
            return;
        }
        QProcess cli;
        cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = Clock::now();
        cli.start(QStringLiteral(VELTRANE_CLI_EXE), {QStringLiteral("--port"), board.device(),
                                                     QStringLiteral("read"), QStringLiteral("0")});
        // The value may come with the end of the program, which a wait for
        // more output then reports instead.
        QByteArray out;
        while (!out.contains('\n') && cli.state() != QProcess::NotRunning) {
            cli.waitForReadyRead(kGiveUpMs);
            out += cli.readAllStandardOutput();
        }
        const auto end = Clock::now();
        cli.waitForFinished(kGiveUpMs);
        out += cli.readAllStandardOutput();
        if (!out.contains('\n') || cli.exitCode() != 0) {
            state.SkipWithError(QStringLiteral("read 0 gave no value: exit %1, \"%2\"")
                                    .arg(cli.exitCode())
                                    .arg(QString::fromLocal8Bit(out))
                                    .toStdString()
                                    .c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_FirstValue)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    // Our own option first, so that the benchmark library does not see it.
    veltrane::bench::takeSecondsOptions(argc, argv, {{"--seconds=", &veltrane::bench::gSeconds}});
    return veltrane::bench::runBenchmarks(argc, argv, veltrane::bench::App::Core, [] {
        benchmark::AddCustomContext("seconds", std::to_string(veltrane::bench::gSeconds));
    });
}
