#include "encoder/encoderstream.h"
#include "encoder/lineend.h"
#include "widgets/datapanel.h"
#include "widgets/linedisposer.h"
#include "widgets/picturebox.h"

#include "bench/support/benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

#include <vector>

namespace veltrane {
namespace {

// At 57600 baud 8N1 the board sends 5760 characters a second: 288 in the
// 50 ms between two polls, about five lines of the size below.
constexpr int kPollChars = 288;

// Encoder lines of 56 characters and a line feed, numbered so no two are alike.
QString encoderText(int lines) {
    QString text;
    text.reserve(qsizetype(lines) * 57);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("ENC %1 pos %2 speed %3 squal %4 ")
                    .arg(i, 8, 10, QChar('0'))
                    .arg(i * 7 % 100000, 6, 10, QChar('0'))
                    .arg(i % 977, 5)
                    .arg(i % 256, 3)
                    .leftJustified(56, '.', true) +
                '\n';
    return text;
}

// What the polls read: the stream cut every 288 characters, so lines run
// over from one poll into the next as they do on the line.
std::vector<QString> cutIntoPolls(const QString& stream, int polls) {
    std::vector<QString> reads;
    for (int i = 0; i < polls; ++i)
        reads.push_back(stream.mid(qsizetype(i) * kPollChars, kPollChars));
    return reads;
}

// The polls' reads of encoder lines.
std::vector<QString> pollReads(int polls) {
    return cutIntoPolls(encoderText(polls * kPollChars / 57 + 2), polls);
}

// The panel as an encoder run leaves it: `lines` lines, newest on top.
QString panelText(int lines) {
    return EncoderStream().take(encoderText(lines));
}

QString report() {
    QString text;
    for (int i = 0; i < 15; ++i)
        text += QStringLiteral("Register_%1     %1  - (R)   =   %2\r\n").arg(i).arg(i * 17);
    return text;
}

void drain(const DataPanel& panel) {
    while (panel.isDisposing())
        QCoreApplication::processEvents();
}

// Resident memory of this process in KiB.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// A full panel filled the way an encoder run fills it, shown and painted.
void BM_FullPanelMemory(benchmark::State& state) {
    for (auto _ : state) {
        const long before = residentKiB();
        auto* panel = new DataPanel;
        panel->resize(369, 273);
        panel->show();
        EncoderStream stream;
        const std::vector<QString> reads = pollReads(DataPanel::kMaxLines * 57 / kPollChars + 50);
        for (const QString& read : reads)
            panel->prepend(stream.take(read));
        panel->viewport()->repaint();
        QCoreApplication::processEvents();
        const long after = residentKiB();
        state.counters["lines"] = panel->lineCount();
        state.counters["rss_MiB"] = double(after - before) / 1024.0;
        state.counters["bytes_per_line"] = double(after - before) * 1024.0 / panel->lineCount();
        delete panel;
    }
}
BENCHMARK(BM_FullPanelMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The pure heart alone on one poll's text.
void BM_EncoderStep(benchmark::State& state) {
    const std::vector<QString> reads = pollReads(64);
    EncoderStream stream;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stream.take(reads[i]));
        i = (i + 1) % reads.size();
    }
}
BENCHMARK(BM_EncoderStep);

// One encoder poll (heart and prepend) with `range(0)` lines already held.
// A panel below the bound is put back to its size every 20 polls, outside the
// timing, so it holds 1,000 to 1,100 (or 19,000 to 19,100) lines and never
// drops any. The full panel is at its bound, so every poll there also drops
// the oldest lines. With range(1) set, the pass of the event loop that
// follows the poll, with its repaint, is included.
void BM_Poll(benchmark::State& state) {
    const int held = int(state.range(0));
    const bool paint = state.range(1) != 0;
    DataPanel panel;
    panel.resize(369, 273);
    panel.show();
    const QString start = panelText(held);
    panel.replace(start);
    drain(panel);
    QCoreApplication::processEvents();

    const std::vector<QString> reads = pollReads(64);
    EncoderStream stream;
    std::size_t i = 0;
    int sinceReset = 0;
    for (auto _ : state) {
        panel.prepend(stream.take(reads[i]));
        // The event loop runs between two polls and paints what changed;
        // left to pile up, its posted events would slow every later poll.
        if (paint) {
            QCoreApplication::processEvents();
        } else {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        i = (i + 1) % reads.size();
        if (held < DataPanel::kMaxLines && ++sinceReset == 20) {
            state.PauseTiming();
            panel.replace(start);
            drain(panel);
            sinceReset = 0;
            state.ResumeTiming();
        }
    }
    state.counters["lines"] = panel.lineCount();
}
BENCHMARK(BM_Poll)
    ->ArgNames({"held", "paint"})
    ->Args({1000, 0})
    ->Args({19000, 0})
    ->Args({DataPanel::kMaxLines, 0})
    ->Args({1000, 1})
    ->Args({DataPanel::kMaxLines, 1})
    ->Iterations(4000) // the untimed refills would otherwise take minutes
    ->Unit(benchmark::kMicrosecond);

// The text the board prints while it follows the encoder, as the
// side-by-side benchmark sends it: numbered CR LF lines of 34 bytes, cut
// where each poll's 288 characters end.
std::vector<QString> boardPollReads(int polls) {
    QString stream;
    for (int n = 0; stream.size() < qsizetype(polls + 1) * kPollChars; ++n)
        stream += QStringLiteral("LINE %1 abcdefghijklmnopqr\r\n").arg(n, 8, 10, QChar('0'));
    return cutIntoPolls(stream, polls);
}

// One poll with its paint, as in the window: the panel in the console's
// "Courier New" at 11 pixels, full, showing the board's short lines (which
// fit a row and are drawn without laying them out).
void BM_PaintPoll(benchmark::State& state) {
    DataPanel panel;
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPixelSize(11);
    panel.setFont(courier);
    panel.resize(369, 273);
    panel.show();
    EncoderStream stream;
    // Enough polls to fill the panel, then 64 that come round again.
    const std::vector<QString> reads = boardPollReads(DataPanel::kMaxLines * 34 / kPollChars + 64);
    for (std::size_t i = 64; i < reads.size(); ++i)
        panel.prepend(stream.take(reads[i]));
    drain(panel);
    QCoreApplication::processEvents();

    std::size_t i = 0;
    for (auto _ : state) {
        panel.prepend(stream.take(reads[i]));
        QCoreApplication::processEvents();
        i = (i + 1) % 64;
    }
    state.counters["lines"] = panel.lineCount();
}
BENCHMARK(BM_PaintPoll)->Unit(benchmark::kMicrosecond);

// A cover repainted over the panel at every record, as the track graph was
// while it was not opaque to Qt: whatever lies beneath it in the window is
// then painted with it unless it holds back (the panel's text, frame and
// scroll bar). The graph is opaque now; this keeps what the panel itself
// does under a cover that is not.
void BM_GraphOverThePanel(benchmark::State& state) {
    QWidget window;
    window.resize(400, 300);
    auto* panel = new DataPanel(&window);
    panel->setGeometry(0, 0, 369, 273);
    auto* graph = new PictureBox(QSize(365, 271), &window);
    graph->move(0, 0);
    graph->setAttribute(Qt::WA_OpaquePaintEvent, false);
    panel->setCoveredBy(graph);
    panel->replace(report());
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        graph->update();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_GraphOverThePanel)->Unit(benchmark::kMicrosecond);

// A scan report replacing a panel that holds `range(0)` lines.
void BM_Replace(benchmark::State& state) {
    const int held = int(state.range(0));
    DataPanel panel;
    panel.resize(369, 273);
    panel.show();
    const QString before = panelText(held);
    const QString scan = report();
    for (auto _ : state) {
        state.PauseTiming();
        panel.replace(before);
        drain(panel);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        panel.replace(scan);
    }
    drain(panel);
}
BENCHMARK(BM_Replace)
    ->ArgName("held")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(DataPanel::kMaxLines)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// For comparison: the widget's own setPlainText on the same panels, which
// frees the old text before it returns.
void BM_SetPlainTextReference(benchmark::State& state) {
    const int held = int(state.range(0));
    QPlainTextEdit edit;
    edit.setUndoRedoEnabled(false);
    edit.resize(369, 273);
    edit.show();
    const QString before = panelText(held);
    const QString scan = report();
    for (auto _ : state) {
        state.PauseTiming();
        edit.setPlainText(before);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        edit.setPlainText(scan);
    }
}
BENCHMARK(BM_SetPlainTextReference)
    ->ArgName("held")
    ->Arg(0)
    ->Arg(DataPanel::kMaxLines)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// One slice of freeing a replaced full panel: the longest any event waits
// behind the freeing.
void BM_DisposeSlice(benchmark::State& state) {
    LineDisposer disposer;
    const QString full = panelText(DataPanel::kMaxLines);
    auto refill = [&] {
        TextLines lines;
        for (const LineSpan& span : splitLines(full))
            lines.push_back(TextLine{full.mid(span.start, span.length), span.end, nullptr, 0});
        disposer.dispose(std::move(lines));
    };
    refill();
    for (auto _ : state) {
        if (!disposer.step()) {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DisposeSlice)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace veltrane

int main(int argc, char** argv) {
    return veltrane::bench::runBenchmarks(argc, argv);
}
