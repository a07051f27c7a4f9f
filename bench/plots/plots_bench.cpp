// The registers over time: what a record costs the history and the pixel
// columns, what a span costs to lay out again and to paint, how often the
// window paints while the board scans, and the console's resident memory
// once it keeps an hour of records at the board's full rate.
//
// The pure parts run on records 1/384 s apart. The window benchmarks drive
// the real console over the in-memory line, with the plot window open on a
// 10-minute span over 800 pixels.

#include "bench/support/benchmain.h"
#include "bench/support/consolerig.h"
#include "bench/support/residentmemory.h"
#include "bench/support/wire.h"
#include "history/historycsv.h"
#include "history/plotcolumns.h"
#include "history/recordhistory.h"
#include "link/memorycomm.h"
#include "ui/registerplots.h"
#include "widgets/stripchart.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace veltrane::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kRecordNs = kSecond / RecordHistory::kFullRate;
constexpr std::int64_t kTenMinutes = 600 * kSecond;
constexpr std::int64_t kHour = 3600 * kSecond;
constexpr int kColumns = 800;

// A sensor crossing a surface: slow swings with noise on every figure. The
// motion counts swing about zero, so the track's mark stays on its canvas
// and the main window's work stays the same from second to second.
Sample sample(std::int64_t n) {
    const double t = double(n) / RecordHistory::kFullRate;
    const int noise = int((std::uint32_t(n) * 2654435761u) >> 28); // 0 to 15
    Sample s;
    s.motion = (n / 500) % 3 != 0 ? 0x80 : 0x00;
    s.deltaX = std::uint8_t(std::lround(20 * std::cos(t)));
    s.deltaY = std::uint8_t(std::lround(10 * std::sin(t / 3)));
    s.squal = std::uint8_t(90 + int(40 * std::sin(t / 20)) + noise);
    s.averagePixel = std::uint8_t(30 + noise / 4);
    s.maximumPixel = std::uint8_t(60 + noise / 2);
    s.shutter = std::uint16_t(300 + int(200 * std::sin(t / 60)) + noise);
    s.framePeriod = std::uint16_t(8000 + noise);
    return s;
}

// The sample as the board sends it, in a scan record.
QByteArray recordOf(const Sample& s) {
    QByteArray record(15, '\0');
    record[2] = char(s.motion);
    record[3] = char(s.deltaX);
    record[4] = char(s.deltaY);
    record[5] = char(s.squal);
    record[6] = char(s.averagePixel);
    record[7] = char(s.maximumPixel);
    record[11] = char(s.shutter & 0xFF);
    record[12] = char(s.shutter >> 8);
    record[13] = char(s.framePeriod & 0xFF);
    record[14] = char(s.framePeriod >> 8);
    return record;
}

// The console scanning continuously with its full view ("Scan Details" and
// "Graph Track") and the plot window open on 10 minutes over 800 pixels.
RegisterPlots& startScanningWithPlots(ConsoleRig& rig) {
    rig.chooseComm1();
    rig.click("CheckDetail");
    rig.click("CheckTrack");
    rig.window().showRegisterPlots();
    RegisterPlots& plots = *rig.window().registerPlots();
    plots.resize(plots.width() - plots.chart().columns().width() + kColumns, plots.height());
    settle(50);
    rig.click("CommandScanOn");
    waitUntil([&] { return !rig.console().operations().busy(); }, 2000);
    return plots;
}

const RecordHistory& hourOfRecords() {
    static const std::unique_ptr<RecordHistory> history = [] {
        auto h = std::make_unique<RecordHistory>();
        for (std::int64_t n = 0; n < RecordHistory::kHourAtFullRate; ++n)
            h->append(n * kRecordNs, sample(n));
        return h;
    }();
    return *history;
}

// One record into a full history: the oldest gives way.
void BM_HistoryAppend(benchmark::State& state) {
    RecordHistory history(RecordHistory::kHourAtFullRate);
    std::int64_t n = 0;
    for (; n < RecordHistory::kHourAtFullRate; ++n)
        history.append(n * kRecordNs, sample(n));
    const Sample s = sample(7);
    for (auto _ : state) {
        history.append(n * kRecordNs, s);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistoryAppend);

// One record into the columns of a 10-minute span over 800 pixels, all eight
// series.
void BM_ColumnsAdd(benchmark::State& state) {
    PlotColumns columns(kTenMinutes / kColumns, kColumns);
    std::int64_t n = 0;
    std::int64_t moved = 0;
    for (auto _ : state) {
        const PlotColumns::Change change = columns.add(n * kRecordNs, sample(n));
        benchmark::DoNotOptimize(change);
        moved += change != PlotColumns::Change::None;
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["changes_per_record"] = double(moved) / double(n);
}
BENCHMARK(BM_ColumnsAdd);

// Laying a span out afresh from an hour's history (a resize, a new span, a
// resume): every record in the span once.
void BM_ColumnsRebuild(benchmark::State& state) {
    const RecordHistory& history = hourOfRecords();
    const std::int64_t span = state.range(0) * kSecond;
    for (auto _ : state) {
        PlotColumns columns(span / kColumns, kColumns);
        columns.rebuild(history, columns.followingColumn(history));
        benchmark::DoNotOptimize(columns.count(0));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(span / kRecordNs));
}
BENCHMARK(BM_ColumnsRebuild)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);

// One paint of all eight strips over 800 pixels, whatever the span holds.
void BM_ChartPaint(benchmark::State& state) {
    const RecordHistory& history = hourOfRecords();
    StripChart chart(history);
    chart.resize(StripChart::kAxisWidth + kColumns + StripChart::kRightMargin, 560);
    chart.setSpan(state.range(0) * kSecond);
    QImage picture(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&picture);
        benchmark::DoNotOptimize(picture.bits());
    }
    state.counters["columns"] = chart.columns().width();
}
BENCHMARK(BM_ChartPaint)->Arg(10)->Arg(600)->Arg(3600)->Unit(benchmark::kMicrosecond);

// An hour's records as CSV, as "Save CSV…" writes a span of an hour: the
// text made in pieces of about a megabyte, each handed on and reused.
void BM_CsvOfAnHour(benchmark::State& state) {
    const RecordHistory& history = hourOfRecords();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        QByteArray piece = historyCsvHeader();
        bytes = 0;
        for (std::int64_t i = 0; i < history.size(); ++i) {
            appendHistoryCsvRow(piece, history.timeAt(i), history.sampleAt(i));
            if (piece.size() >= (1 << 20)) {
                bytes += piece.size();
                piece.resize(0);
            }
        }
        bytes += piece.size();
        benchmark::DoNotOptimize(piece.data());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_CsvOfAnHour)->Unit(benchmark::kMillisecond);

// The paint of one column of the eight strips, as when the newest column's
// values move within their axes.
void BM_ChartPaintColumn(benchmark::State& state) {
    const RecordHistory& history = hourOfRecords();
    StripChart chart(history);
    chart.resize(StripChart::kAxisWidth + kColumns + StripChart::kRightMargin, 560);
    chart.setSpan(kTenMinutes);
    QImage picture(chart.size(), QImage::Format_ARGB32_Premultiplied);
    QRegion column;
    for (const SeriesInfo& info : kSeries) {
        const QRect plot = chart.plotRect(info.series);
        column += QRect(plot.right() - 1, plot.top(), 2, plot.height());
    }
    for (auto _ : state) {
        chart.render(&picture, QPoint(), column);
        benchmark::DoNotOptimize(picture.bits());
    }
}
BENCHMARK(BM_ChartPaintColumn)->Unit(benchmark::kMicrosecond);

// Records at the board's pace, 384 a second, into the in-memory line: a
// precise timer hands over those that are due, and the event loop sleeps
// between, as the console's does on a real port.
class PacedBoard {
public:
    explicit PacedBoard(MemoryComm& comm) : comm_(comm) {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(2);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const std::int64_t due = (Clock::now() - start_).count() / kRecordNs;
            for (; sent_ < due; ++sent_)
                comm_.arriveNow(recordOf(sample(sent_)));
        });
        start_ = Clock::now();
        tick_.start();
    }

private:
    MemoryComm& comm_;
    QTimer tick_;
    Clock::time_point start_;
    std::int64_t sent_ = 0;
};

// The console scanning at the board's rate with the plot window open on 10
// minutes over 800 pixels: how many paints a second of the chart, and the
// time they take, as the chart itself counts it.
void BM_PaintsWhileScanning(benchmark::State& state) {
    auto line = std::make_unique<MemoryComm>();
    MemoryComm& comm = *line;
    ConsoleRig rig(std::move(line));
    RegisterPlots& plots = startScanningWithPlots(rig);
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        const int paintsBefore = plots.chart().paintCount();
        const std::chrono::nanoseconds paintingBefore = plots.chart().paintTime();
        PacedBoard board(comm);
        settle(seconds * 1000);
        state.counters["paints_per_s"] =
            double(plots.chart().paintCount() - paintsBefore) / double(seconds);
        const double painting =
            std::chrono::duration<double>(plots.chart().paintTime() - paintingBefore).count() /
            seconds;
        state.counters["paint_ms_per_s"] = painting * 1e3;
        // The paints per MB the board sends, at 5760 B/s.
        state.counters["paint_cpu_s_per_MB"] = painting / (kWireBytesPerSecond / 1e6);
        state.counters["columns"] = plots.chart().columns().width();
        state.counters["window_width"] = plots.width();
    }
}
BENCHMARK(BM_PaintsWhileScanning)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond);

// An hour of records at the board's full rate through the real console (the
// report, the bit panels, the track and the plots, the window open on 10
// minutes), fed as fast as it takes them: the console's peak resident
// memory once its history is full.
void BM_HourOfRecordsResident(benchmark::State& state) {
    for (auto _ : state) {
        auto line = std::make_unique<MemoryComm>();
        MemoryComm& comm = *line;
        ConsoleRig rig(std::move(line));
        startScanningWithPlots(rig);
        const double before = peakResidentMiB();
        const Clock::time_point start = Clock::now();
        constexpr int kBlock = 64; // records a read
        for (std::int64_t n = 0; n < RecordHistory::kHourAtFullRate; n += kBlock) {
            QByteArray block;
            for (int i = 0; i < kBlock; ++i)
                block += recordOf(sample(n + i));
            comm.arriveNow(block);
            while (comm.inputcount() > 0)
                QCoreApplication::processEvents();
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["records"] = double(rig.window().history().size());
        state.counters["records_per_s"] = double(RecordHistory::kHourAtFullRate) / elapsed;
        state.counters["peak_MiB_before"] = before;
        state.counters["peak_MiB"] = peakResidentMiB();
    }
}
BENCHMARK(BM_HourOfRecordsResident)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    return veltrane::bench::runBenchmarks(argc, argv);
}
