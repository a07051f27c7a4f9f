// How long the console takes to handle one block from the board, timed
// around the serial control's data event (or the encoder poll's tick) in the
// real window: the dispatcher, the report, the bit panels, the track, the
// canvases and their blits, as the console's own stopwatch sees them. The
// paint that follows runs untimed between two blocks, as the event loop
// would run it.

#include "bench/support/consolerig.h"
#include "bench/support/wire.h"
#include "encoder/encoderstream.h"
#include "link/memorycomm.h"

#include "bench/support/benchmain.h"
#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace veltrane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The panel after a scan: one report of fifteen lines.
constexpr int kReportLines = 15;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A scan record as the board sends it. The motion steps one count a record
// and turns back every 100 records, so the mark stays on the canvas and moves.
QByteArray scanRecord(int n) {
    QByteArray record(kScanRecordBytes, '\0');
    const bool back = (n / 100) % 2 != 0;
    record[0] = char(0x56);           // Product_ID
    record[1] = char(0x11);           // Revision_ID
    record[2] = char(0x80 | (n & 1)); // Motion: moved
    record[3] = char(back ? 0xFF : 0x01);
    record[4] = char(back ? 0x01 : 0xFF);
    record[5] = char(n % 200);  // SQUAL
    record[8] = char(n & 0x11); // Configuration
    for (int i = 9; i < kScanRecordBytes; ++i)
        record[i] = char(n * i);
    return record;
}

// A frame whose pixels change from one to the next.
QByteArray frameBlock(int n) {
    QByteArray frame(kFrameReplyBytes, '\0');
    for (int i = 0; i < kFrameReplyBytes; ++i)
        frame[i] = char((i * 7 + n) & 0x3F);
    return frame;
}

// What the panel holds after an encoder run of `lines` lines: newest first.
QString panelLines(int lines) {
    return EncoderStream().take(QString::fromLatin1(encoderText(1, lines)));
}

// Runs the event loop until the panel has freed what earlier replacements
// set aside, so that no freeing runs inside the next timed block.
void drainPanel(ConsoleRig& rig) {
    while (rig.TextData().isDisposing())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The window with the in-memory line, Comm1 open.
struct Rig {
    MemoryComm* line = nullptr;
    std::unique_ptr<ConsoleRig> console;

    Rig() {
        auto owned = std::make_unique<MemoryComm>();
        line = owned.get();
        console = std::make_unique<ConsoleRig>(std::move(owned));
    }
};

// One frame: the read of the 256-byte reply, the copy, FrameLoad and the
// blit into the picture box, the frame count.
void BM_FrameEvent(benchmark::State& state) {
    Rig rig;
    if (!rig.console->chooseComm1()) {
        state.SkipWithError("Comm1 did not open");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        rig.console->click("CommandFrame");
        rig.line->arriveNow(frameBlock(n++));
        const auto start = Clock::now();
        rig.line->raiseReceive();
        state.SetIterationTime(seconds(Clock::now() - start));
        QCoreApplication::processEvents();
    }
    if (rig.console->console().state().FrameCount != n)
        state.SkipWithError("a frame was not handled");
    state.counters["frames"] = n;
}
BENCHMARK(BM_FrameEvent)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

// The window on the in-memory line with continuous scanning on, "Scan
// Details" checked and the graph shown, and one record already handled.
struct ScanRig : Rig {
    int n = 0;
    bool open = false;

    ScanRig() {
        ConsoleRig& c = *console;
        open = c.chooseComm1();
        c.click("CheckDetail");
        c.click("CheckTrack");
        c.click("CommandScanOn");
        handle();
        drainPanel(c);
    }
    void arrive() { line->arriveNow(scanRecord(n++)); }
    void handle() {
        arrive();
        line->raiseReceive();
    }
    // Every record went down the scan path: the panel shows a report.
    bool reportShown() {
        DataPanel& panel = console->TextData();
        return panel.lineCount() == kReportLines &&
               panel.line(0).startsWith(QStringLiteral("Product_ID"));
    }
};

// One scan record during continuous scanning with "Scan Details" checked and
// the graph shown: the report replaces the previous one in the panel, the
// position moves, the mark is set and the track blitted, the bit panels are
// filled.
void BM_ScanEvent(benchmark::State& state) {
    ScanRig rig;
    if (!rig.open) {
        state.SkipWithError("Comm1 did not open");
        return;
    }
    for (auto _ : state) {
        rig.arrive();
        const auto start = Clock::now();
        rig.line->raiseReceive();
        state.SetIterationTime(seconds(Clock::now() - start));
        QCoreApplication::processEvents();
    }
    drainPanel(*rig.console);
    if (!rig.reportShown())
        state.SkipWithError("the scan path did not run");
    state.counters["records"] = rig.n;
}
BENCHMARK(BM_ScanEvent)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same record replacing a panel that holds a report of 15 lines, or
// 20,000 encoder lines. Before every record, untimed, the panel is filled
// with 20,000 lines and then with a report, or the other way round, so both
// start from the same work and differ only in what the panel holds.
void BM_ScanReplacing(benchmark::State& state) {
    const int held = int(state.range(0));
    ScanRig rig;
    ConsoleRig& c = *rig.console;
    if (!rig.open) {
        state.SkipWithError("Comm1 did not open");
        return;
    }
    const QString encoderPanel = panelLines(DataPanel::kMaxLines);
    for (auto _ : state) {
        if (held == kReportLines) {
            c.TextData().replace(encoderPanel);
            drainPanel(c);
            rig.handle();
        } else {
            rig.handle();
            drainPanel(c);
            c.TextData().replace(encoderPanel);
        }
        drainPanel(c);
        rig.arrive();
        const auto start = Clock::now();
        rig.line->raiseReceive();
        state.SetIterationTime(seconds(Clock::now() - start));
        QCoreApplication::processEvents();
    }
    drainPanel(c);
    if (!rig.reportShown())
        state.SkipWithError("the scan path did not run");
}
BENCHMARK(BM_ScanReplacing)
    ->ArgName("held")
    ->Arg(kReportLines)
    ->Arg(DataPanel::kMaxLines)
    ->Iterations(100) // every record needs an untimed fill
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One encoder poll of 50 ms of text at full wire speed (288 bytes, nine
// lines of the board's), the panel holding about `range(0)` lines. A panel
// below the bound is put back to its size every 20 polls, untimed, so it
// never drops a line; a full panel drops its oldest lines at every poll.
void BM_EncoderPoll(benchmark::State& state) {
    const int held = int(state.range(0));
    Rig rig;
    ConsoleRig& c = *rig.console;
    if (!c.chooseComm1()) {
        state.SkipWithError("Comm1 did not open");
        return;
    }
    c.click("CommandEcodeOn");

    // The board's stream cut where the polls would cut it.
    const QByteArray stream = encoderText(held + 1, 64 * kPollBytes / kEncoderLineBytes + 2);
    std::vector<QByteArray> reads;
    for (int i = 0; i < 64; ++i)
        reads.push_back(stream.mid(qsizetype(i) * kPollBytes, kPollBytes));
    const QString start = panelLines(held);
    c.TextData().replace(start);
    drainPanel(c);

    std::size_t i = 0;
    int sinceRefill = 0;
    for (auto _ : state) {
        rig.line->arriveNow(reads[i]);
        const auto begin = Clock::now();
        c.console().TimerUpdCommTimer();
        state.SetIterationTime(seconds(Clock::now() - begin));
        QCoreApplication::processEvents();
        i = (i + 1) % reads.size();
        if (held < DataPanel::kMaxLines && ++sinceRefill == 20) {
            c.TextData().replace(start);
            drainPanel(c);
            sinceRefill = 0;
        }
    }
    if (c.comm().inputcount() != 0)
        state.SkipWithError("a poll left text waiting");
    state.counters["lines"] = c.TextData().lineCount();
}
BENCHMARK(BM_EncoderPoll)
    ->ArgName("held")
    ->Arg(1000)
    ->Arg(19000)
    ->Arg(DataPanel::kMaxLines)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    return veltrane::bench::runBenchmarks(argc, argv);
}
