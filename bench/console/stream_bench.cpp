// The console against the simulated board over a real pseudo-terminal:
// the real serial port, the real window (offscreen), the board paced at the
// wire's 5760 bytes a second (paced:1) or, for the encoder lines, as fast as
// the pseudo-terminal takes them (paced:0). Each run streams for --seconds=N (default 5) and
// counts what the board sent whole (its --stats line) against what the
// console handled, and watches the process's resident memory. Scan Frame On
// is also run for --frame-seconds=N (default 20) against a board that
// answers at once, counting the requests on the wire.
//
//   stream_bench --seconds=60 --benchmark_filter=BM_EncoderStream/paced:1

#include "bench/support/boardrun.h"
#include "bench/support/consolerig.h"
#include "bench/support/framepeer.h"
#include "bench/support/residentmemory.h"
#include "bench/support/wire.h"
#include "link/linetap.h"
#include "link/netcomm.h"
#include "wire/commands.h"

#include "bench/support/benchmain.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace veltrane::bench {
namespace {

int gSeconds = 5;
// Scan Frame On against a board that answers at once runs this long.
int gFrameSeconds = 20;

// After the board is told to stop, the stream counts as ended once nothing
// new has been handled for this long.
constexpr int kQuietMs = 400;

// The encoder's line counter runs modulo a million.
constexpr int kLineCounterModulo = 1000000;

QByteArray bytesOf(Operation operation) {
    const CommandBytes bytes = ownBytes(operation);
    return QByteArray(reinterpret_cast<const char*>(bytes.bytes.data()), qsizetype(bytes.count));
}

// The board and the console wired to it on Comm1.
struct Session {
    BoardRun board;
    std::unique_ptr<ConsoleRig> console;
    bool open = false;

    explicit Session(const QStringList& boardArgs) : board(boardArgs) {
        if (board.device().isEmpty())
            return;
        console = std::make_unique<ConsoleRig>(nullptr, board.device());
        open = console->chooseComm1();
    }

    // Closes the window (which tells the board to stop), then ends the
    // board and gives what it sent.
    std::optional<BoardSent> end() {
        console.reset();
        return board.stop();
    }
};

// The board's options for a run; range(0) 0 lets it send as fast as the
// pseudo-terminal takes the bytes.
QStringList boardArgs(const benchmark::State& state, QStringList args) {
    if (state.range(0) == 0)
        args << QStringLiteral("--no-pace");
    return args;
}

// Resident memory before the stream, a quarter of the way in, and at the end.
struct MemoryWatch {
    double start = 0;
    double quarter = 0;

    MemoryWatch() {
        resetPeakResident();
        start = residentMiB();
    }
    // Streams for gSeconds, noting the memory at a quarter.
    void stream() {
        const int quarterMs = gSeconds * 1000 / 4;
        settle(quarterMs);
        quarter = residentMiB();
        settle(gSeconds * 1000 - quarterMs);
    }
    void report(benchmark::State& state) const {
        state.counters["rss_start_MiB"] = start;
        state.counters["rss_quarter_MiB"] = quarter;
        state.counters["rss_end_MiB"] = residentMiB();
        state.counters["rss_peak_MiB"] = peakResidentMiB();
    }
};

// The bytes waiting in the serial control behind each record as it is
// handled: each block the control takes in off the line adds to them, each
// record handled takes its 15 bytes off, bytes it drops go. Seen through the
// control's tap, as a recording sees them: however the port was read.
class BacklogWatch final : public LineTap {
public:
    explicit BacklogWatch(SerialControl& comm) : comm_(comm) { comm_.setTap(this); }
    ~BacklogWatch() override { comm_.setTap(nullptr); }

    // Call after each record handled.
    void recordHandled() {
        waiting_ = std::max(0, waiting_ - kScanRecordBytes);
        largest_ = std::max(largest_, waiting_);
    }
    // The most bytes that waited behind a record as it was handled.
    int largest() const { return largest_; }

    void opened(LineClock::time_point, const QString&, const QString&) override {}
    void closed(LineClock::time_point, const QString&) override {}
    void sent(LineClock::time_point, QByteArrayView) override {}
    void received(LineClock::time_point, QByteArrayView bytes) override {
        waiting_ += int(bytes.size());
    }
    void dropped(LineClock::time_point, QByteArrayView bytes, DropReason) override {
        waiting_ = std::max(0, waiting_ - int(bytes.size()));
    }

private:
    SerialControl& comm_;
    int waiting_ = 0;
    int largest_ = 0;
};

// How often Qt reported a read error on a line that was up, and how often
// it had to be set reading again.
void countReadErrors(benchmark::State& state, SerialControl& comm) {
    if (auto* port = qobject_cast<NETComm*>(&comm)) {
        state.counters["spurious_errors"] = port->spuriousErrors();
        state.counters["reader_recoveries"] = port->readerRecoveries();
    }
}

// Continuous scanning, records back to back, "Scan Details" checked and the
// graph shown. Every data event is one record; the bytes waiting behind it
// are the backlog, and the report's first line must read as the first
// record's did (a record that lost or gained a byte would shift it).
void BM_ScanStream(benchmark::State& state) {
    for (auto _ : state) {
        Session s(boardArgs(state, {QStringLiteral("--scan-interval"), QStringLiteral("0")}));
        if (!s.open) {
            state.SkipWithError("the console did not open the simulated board");
            return;
        }
        ConsoleRig& c = *s.console;
        c.click("CheckDetail");
        c.click("CheckTrack");

        std::uint64_t handled = 0;
        std::uint64_t garbled = 0;
        BacklogWatch backlog(c.comm());
        QString first;
        QObject::connect(&c.comm(), &SerialControl::PortEvent, &c.window(), [&] {
            if (c.comm().eventcode() != SerialControl::kEvReceive)
                return;
            ++handled;
            backlog.recordHandled();
            const QString top = c.TextData().line(0);
            if (first.isEmpty())
                first = top;
            else if (top != first)
                ++garbled;
        });

        MemoryWatch memory;
        QElapsedTimer clock;
        clock.start();
        c.click("CommandScanOn");
        memory.stream();
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        // The board is told to stop on the line itself, so the console stays
        // in continuous scanning and handles every record still coming.
        c.comm().setOutput(bytesOf(Operation::ScanOff));
        waitForQuiet([&] { return handled; }, kQuietMs);
        memory.report(state);
        state.counters["dropped_bytes"] = double(c.comm().droppedBytes());
        countReadErrors(state, c.comm());

        const std::optional<BoardSent> sent = s.end();
        if (!sent) {
            state.SkipWithError("the board gave no count");
            return;
        }
        state.counters["sent"] = double(sent->records);
        state.counters["handled"] = double(handled);
        state.counters["lost"] = double(sent->records) - double(handled);
        state.counters["garbled"] = double(garbled);
        state.counters["backlog_max_bytes"] = backlog.largest();
        state.counters["sent_per_s"] = double(sent->records) / elapsed;
        state.counters["handled_per_s"] = double(handled) / elapsed;
        state.SetIterationTime(elapsed);
    }
}
// Only paced: an unpaced board sends far more than any serial line carries,
// and what overflows the control's input buffer is dropped by design.
BENCHMARK(BM_ScanStream)
    ->ArgName("paced")
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Scan Frame On: a frame asked for at every 200 ms tick with none pending.
void BM_FrameStream(benchmark::State& state) {
    for (auto _ : state) {
        Session s(boardArgs(state, {}));
        if (!s.open) {
            state.SkipWithError("the console did not open the simulated board");
            return;
        }
        ConsoleRig& c = *s.console;
        MemoryWatch memory;
        QElapsedTimer clock;
        clock.start();
        c.click("CommandScanFrameOn");
        memory.stream();
        c.click("CommandScanFrameOff");
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        // The frame on its way is still taken.
        waitUntil([&] { return !c.console().state().FramePending; }, 2000);
        memory.report(state);
        countReadErrors(state, c.comm());
        const auto handled = std::uint64_t(c.console().state().FrameCount);

        const std::optional<BoardSent> sent = s.end();
        if (!sent) {
            state.SkipWithError("the board gave no count");
            return;
        }
        state.counters["sent"] = double(sent->frames);
        state.counters["handled"] = double(handled);
        state.counters["lost"] = double(sent->frames) - double(handled);
        state.counters["handled_per_s"] = double(handled) / elapsed;
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_FrameStream)
    ->ArgName("paced")
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Scan Frame On with a board that answers every request at once, so that
// only the console's 200 ms tick paces the requests. The rate is counted on
// the wire, by the board: requests after the first over the time from the
// first to the last.
void BM_FrameRequests(benchmark::State& state) {
    for (auto _ : state) {
        FramePeer board;
        if (board.device().isEmpty()) {
            state.SkipWithError("no pseudo-terminal for the board");
            return;
        }
        ConsoleRig c(nullptr, board.device());
        if (!c.chooseComm1()) {
            state.SkipWithError("the console did not open the board's line");
            return;
        }
        c.click("CommandScanFrameOn");
        settle(gFrameSeconds * 1000);
        c.click("CommandScanFrameOff");
        // The frame on its way is still taken.
        waitUntil([&] { return !c.console().state().FramePending; }, 2000);
        countReadErrors(state, c.comm());
        const FramePeer::Record wire = board.stop();
        const auto handled = std::uint64_t(c.console().state().FrameCount);

        const std::size_t n = wire.requests.size();
        if (n < 2) {
            state.SkipWithError("fewer than two frame requests came");
            return;
        }
        const double span =
            std::chrono::duration<double>(wire.requests.back() - wire.requests.front()).count();
        double shortest = span;
        double longest = 0;
        for (std::size_t i = 1; i < n; ++i) {
            const double gap =
                std::chrono::duration<double>(wire.requests[i] - wire.requests[i - 1]).count();
            shortest = std::min(shortest, gap);
            longest = std::max(longest, gap);
        }
        state.counters["requests"] = double(n);
        state.counters["requests_per_s"] = double(n - 1) / span;
        state.counters["span_s"] = span;
        state.counters["gap_min_ms"] = shortest * 1e3;
        state.counters["gap_max_ms"] = longest * 1e3;
        state.counters["sent"] = double(wire.replies);
        state.counters["handled"] = double(handled);
        state.counters["lost"] = double(wire.replies) - double(handled);
        state.SetIterationTime(span);
    }
}
BENCHMARK(BM_FrameRequests)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The encoder's lines as the panel shows them. Every few milliseconds the
// lines put in front since the last look are read from the top down; they
// must carry the board's line numbers one after the other, with none missing.
class LineWatch {
public:
    explicit LineWatch(DataPanel& panel) : panel_(panel) {}

    void look() {
        // Newest first: walk down to the newest line seen last time.
        std::vector<int> fresh;
        for (int i = 0; i < panel_.lineCount(); ++i) {
            const std::optional<int> n = numberOf(panel_.line(i));
            if (!n)
                continue;
            if (*n == top_)
                break;
            fresh.push_back(*n);
            if (fresh.size() > std::size_t(DataPanel::kMaxLines))
                break;
        }
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
            const int expected = (top_ + 1) % kLineCounterModulo;
            missing_ += std::uint64_t((*it - expected + kLineCounterModulo) % kLineCounterModulo);
            top_ = *it;
            ++shown_;
        }
    }

    std::uint64_t shown() const { return shown_; }
    std::uint64_t missing() const { return missing_; }

private:
    static std::optional<int> numberOf(const QString& line) {
        static const QRegularExpression number(QStringLiteral("^ENC (\\d{6}) "));
        const QRegularExpressionMatch m = number.match(line);
        if (!m.hasMatch())
            return std::nullopt;
        return m.captured(1).toInt();
    }

    DataPanel& panel_;
    int top_ = 0; // the board numbers its lines from 1
    std::uint64_t shown_ = 0;
    std::uint64_t missing_ = 0;
};

// Encoder On with the board sending lines as fast as the wire takes them,
// or unpaced: then the panel reaches its bound within seconds, and the run
// shows what memory a full panel settles at.
void BM_EncoderStream(benchmark::State& state) {
    for (auto _ : state) {
        Session s(boardArgs(state, {QStringLiteral("--encoder-interval"), QStringLiteral("1")}));
        if (!s.open) {
            state.SkipWithError("the console did not open the simulated board");
            return;
        }
        ConsoleRig& c = *s.console;
        LineWatch lines(c.TextData());
        // Memory is comparable from one moment to the next only once the
        // panel holds all it keeps.
        double rssFull = -1;
        QTimer looking;
        QObject::connect(&looking, &QTimer::timeout, [&] {
            lines.look();
            if (rssFull < 0 && c.TextData().lineCount() >= DataPanel::kMaxLines)
                rssFull = residentMiB();
        });
        looking.start(20);

        MemoryWatch memory;
        QElapsedTimer clock;
        clock.start();
        c.click("CommandEcodeOn");
        memory.stream();
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        // Stopped on the line itself, so the poll goes on and shows every
        // line still coming.
        c.comm().setOutput(bytesOf(Operation::EncoderOff));
        waitForQuiet([&] { return lines.shown(); }, kQuietMs);
        looking.stop();
        lines.look();
        memory.report(state);
        state.counters["panel_lines"] = c.TextData().lineCount();
        // -1 when the panel never filled up.
        state.counters["rss_full_MiB"] = rssFull;
        state.counters["dropped_bytes"] = double(c.comm().droppedBytes());
        countReadErrors(state, c.comm());

        const std::optional<BoardSent> sent = s.end();
        if (!sent) {
            state.SkipWithError("the board gave no count");
            return;
        }
        state.counters["sent"] = double(sent->lines);
        state.counters["handled"] = double(lines.shown());
        state.counters["lost"] = double(sent->lines) - double(lines.shown());
        state.counters["missing"] = double(lines.missing());
        state.counters["sent_per_s"] = double(sent->lines) / elapsed;
        state.counters["handled_per_s"] = double(lines.shown()) / elapsed;
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_EncoderStream)
    ->ArgName("paced")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    // Our own options first, so that the benchmark library does not see them.
    veltrane::bench::takeSecondsOptions(argc, argv,
                                        {{"--seconds=", &veltrane::bench::gSeconds},
                                         {"--frame-seconds=", &veltrane::bench::gFrameSeconds}});

    return veltrane::bench::runBenchmarks(argc, argv, veltrane::bench::App::Widgets, [] {
        benchmark::AddCustomContext("seconds", std::to_string(veltrane::bench::gSeconds));
        benchmark::AddCustomContext("frame_seconds",
                                    std::to_string(veltrane::bench::gFrameSeconds));
    });
}
