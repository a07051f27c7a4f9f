// bench-table: runs the benchmarks next to it and prints one table, each
// figure beside the physical figure it must be compared with; or, with
// --soak, streams for a long time and reports losses and memory.
//
//   bench-table [--runs N] [--stream-seconds S] [--memory-runs N]
//               [--memory-seconds S] [--startup-runs N] [--text-runs N]
//               [--text-seconds S] [--plots-runs N] [--plots-seconds S]
//   bench-table --soak SECONDS
//
// Every number comes from a benchmark run now; the only numbers written
// here are the line's (57600 baud, 8N1) and the console's intervals, from
// which the references are computed.

#include "bench/support/wire.h"
#include "bench/table/table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

namespace veltrane::bench {
namespace {

// Stands for a figure that was not measured. It passes through sums and products unchanged, and
// isnan() picks it out where the text is made; a 0 here would read as a real result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One repetition of one benchmark, as its JSON report gives it.
struct Run {
    // The report's run_name, or its name where there is no run_name. select() matches its keys
    // against this.
    QString name;
    double micros = kNaN; // the time of one iteration
    // The numeric members of the report's entry that are not the library's own fields, by the name
    // the benchmark gave them.
    QMap<QString, double> counters;
    // Empty when the repetition succeeded. Otherwise micros stays NaN, and failure() shows this
    // text in place of a figure.
    QString error;
};

// Progress and trouble go to standard error, which leaves standard output to the finished table or
// soak report, so that can be redirected to a file on its own.
void say(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

// Brings the report's time units to one: 2.5 ms gives 2500. A unit that is none of the three
// tested, a missing one included, is taken to be microseconds already and passes unchanged.
double toMicros(double value, const QString& unit) {
    if (unit == QLatin1String("ns"))
        return value / 1e3;
    if (unit == QLatin1String("ms"))
        return value * 1e3;
    if (unit == QLatin1String("s"))
        return value * 1e6;
    return value;
}

// Turns a report into one Run per repetition. It takes the text by value because it rewrites it
// before parsing.
QList<Run> parseReport(QByteArray json) {
    // The library writes a counter's coefficient of variation as "-nan" when
    // its mean is 0 (no record lost in any run), which is not JSON.
    static const QRegularExpression notANumber(QStringLiteral(R"(:\s*-?(nan|inf)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // A value such as `: -nan` becomes `: null`. The parser then accepts the whole report, and the
    // null fails the isDouble() test below, so that counter is simply absent from its Run.
    json = QString::fromUtf8(json).replace(notANumber, QStringLiteral(": null")).toUtf8();
    // The library writes a benchmark's own counters beside its standard fields, at the same level
    // of the object, so the two can be told apart by name alone. A numeric field missing from this
    // list would be taken for a counter.
    static const QStringList kNotCounters{"name",
                                          "family_index",
                                          "per_family_instance_index",
                                          "run_name",
                                          "run_type",
                                          "repetitions",
                                          "repetition_index",
                                          "threads",
                                          "iterations",
                                          "real_time",
                                          "cpu_time",
                                          "time_unit",
                                          "error_occurred",
                                          "error_message",
                                          "label",
                                          "aggregate_name",
                                          "aggregate_unit"};
    QList<Run> runs;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // The message is the only trace of a broken report here: the empty document yields an empty
    // list, which failure() later shows as "not run".
    if (doc.isNull())
        say(QStringLiteral("bench-table: unreadable report: %1").arg(error.errorString()));
    const QJsonArray benchmarks = doc.object().value("benchmarks").toArray();
    for (const QJsonValue& v : benchmarks) {
        const QJsonObject b = v.toObject();
        // With several repetitions the library adds aggregate entries (mean, median, deviation)
        // after the single ones. They are skipped, since medians are taken here from the
        // repetitions themselves, and a sum such as "lost" over 5 runs would otherwise count the
        // aggregates as further runs.
        if (b.value("run_type").toString() != QLatin1String("iteration"))
            continue;
        Run run;
        run.name = b.value("run_name").toString(b.value("name").toString());
        // A failed repetition is kept in the list with its message instead of being dropped, so
        // that failure() can find it.
        if (b.value("error_occurred").toBool()) {
            run.error = b.value("error_message").toString();
        } else {
            run.micros = toMicros(b.value("real_time").toDouble(), b.value("time_unit").toString());
        }
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!kNotCounters.contains(it.key()) && it.value().isDouble())
                run.counters.insert(it.key(), it.value().toDouble());
        runs << run;
    }
    return runs;
}

// Runs one benchmark program `repetitions` times in one process; its own
// output goes to standard error as it comes, so a long run shows progress.
QList<Run> runBenchmark(const QString& program, const QStringList& args, int repetitions,
                        bool underX = false) {
    // The programs are looked for in this program's own directory, whatever the working directory
    // is.
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + program;
    // Deleted with its contents when the function returns, so the report has to be read and parsed
    // before that. A fresh directory per call also means that an old report can't be mistaken for
    // this run's.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("report.json"));
    QStringList all = args;
    // The report goes to a file rather than to standard output, because the program's console
    // output is passed on as progress and the two would mix.
    all << QStringLiteral("--benchmark_repetitions=%1").arg(repetitions)
        << QStringLiteral("--benchmark_out=%1").arg(out)
        << QStringLiteral("--benchmark_out_format=json");
    QProcess p;
    // Both of the child's outputs arrive through one channel, so the loop below has one stream to
    // read and pass on.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The wrapper is started with the benchmark's path as its first argument and the benchmark's
    // own arguments after it.
    if (underX)
        p.start(QStringLiteral(VELTRANE_WITH_XVFB), QStringList{path} + all);
    else
        p.start(path, all);
    if (!p.waitForStarted()) {
        say(QStringLiteral("bench-table: cannot start %1").arg(path));
        return {};
    }
    // No Qt event loop runs in this program, so waitForReadyRead() does two jobs: it fetches
    // output, and it lets QProcess notice that the child has ended. The second's limit only bounds
    // one wait; a silent benchmark just goes round the loop again, with no limit on its total
    // time.
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        const QByteArray chunk = p.readAll();
        std::fwrite(chunk.constData(), 1, std::size_t(chunk.size()), stderr);
    }
    // Picks up whatever is still buffered once the loop has seen the process end.
    const QByteArray rest = p.readAll();
    std::fwrite(rest.constData(), 1, std::size_t(rest.size()), stderr);
    QFile report(out);
    // The exit code plays no part in the result. What counts is the report: without one the list
    // is empty, and the rows made from it say "not run".
    if (!report.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("bench-table: %1 wrote no report").arg(program));
        return {};
    }
    return parseReport(report.readAll());
}

// The same, each repetition in a fresh process: for figures (peak memory)
// that one run would leave behind for the next.
QList<Run> runFresh(const QString& program, const QStringList& args, int runs) {
    // The lists of the separate processes are joined into one, so callers handle three fresh runs
    // just as they handle three repetitions in one process. A process that yields no report adds
    // nothing, and the list is then shorter than `runs`.
    QList<Run> all;
    for (int i = 0; i < runs; ++i)
        all << runBenchmark(program, args, 1);
    return all;
}

// All repetitions of the benchmark `key` ("BM_Poll/held:1000/paint:0"
// matches "BM_Poll/held:1000/paint:0/iterations:4000").
QList<Run> select(const QList<Run>& runs, const QString& key) {
    QList<Run> chosen;
    // A key has to match whole or end at a slash. "BM_Poll/held:1000" thus takes
    // "BM_Poll/held:1000/paint:0" but not "BM_Poll/held:10000/paint:0", which a plain prefix test
    // would let in.
    for (const Run& r : runs)
        if (r.name == key || r.name.startsWith(key + QLatin1Char('/')))
            chosen << r;
    return chosen;
}

// Collects one figure across the repetitions; an empty counter name asks for the time in
// microseconds. Failed runs and runs without the counter are left out, so the result may be
// shorter than `runs` or empty, and callers that need at least one value have to check.
std::vector<double> field(const QList<Run>& runs, const QString& counter) {
    std::vector<double> values;
    for (const Run& r : runs) {
        if (!r.error.isEmpty())
            continue;
        if (counter.isEmpty())
            values.push_back(r.micros);
        else if (r.counters.contains(counter))
            values.push_back(r.counters.value(counter));
    }
    return values;
}

// What the table shows for a figure that did not come out.
std::optional<QString> failure(const QList<Run>& runs) {
    // An empty list covers several cases: the program did not start, it left no readable report,
    // or no benchmark in the report matched the key given to select().
    if (runs.isEmpty())
        return QStringLiteral("not run");
    // One failed repetition is enough. With 5 runs of which one failed, the cell shows that run's
    // message and not the median of the other four.
    for (const Run& r : runs)
        if (!r.error.isEmpty())
            return QStringLiteral("failed: ") + r.error;
    return std::nullopt;
}

// The median of a time (scaled from microseconds by `scale`) or a counter.
QString medianOf(const QList<Run>& runs, const QString& counter = {}, double scale = 1) {
    if (auto f = failure(runs))
        return *f;
    // A scale of 1e-3 turns the time into milliseconds: a median of 250,000 us becomes 250.
    // Counters are normally asked for with the scale left at 1.
    return number(median(field(runs, counter)) * scale);
}

// Gives NaN, not 0, when no run has the counter. lostRow() depends on this to learn which counters
// a benchmark reports, and a loss that was not measured does not appear as none.
double sumOf(const QList<Run>& runs, const QString& counter) {
    const std::vector<double> v = field(runs, counter);
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? kNaN : sum;
}

double maxOf(const QList<Run>& runs, const QString& counter) {
    const std::vector<double> v = field(runs, counter);
    // For an empty vector max_element() returns end(), which must not be dereferenced, so that
    // case is taken first.
    return v.empty() ? kNaN : *std::max_element(v.begin(), v.end());
}

QString whole(double value) {
    // NaN has to be caught before llround(), whose result for it is unspecified. The C locale
    // keeps the digits the same whatever language the user has set.
    return std::isnan(value) ? QStringLiteral("n/a")
                             : QLocale::c().toString(qint64(std::llround(value)));
}

QString ms(double value) {
    return number(value) + QStringLiteral(" ms");
}

// scripts/bench-peers run on the console alone (`extra` says which stream):
// the real executable on a private Xvfb, fed at the wire's speed over a
// pseudo-terminal. Gives what `summary` captures of its last line, or one
// text that says why there is nothing.
QStringList runPeers(const QStringList& extra, int runs, int seconds,
                     const QRegularExpression& summary) {
    QProcess p;
    // The script's progress passes straight through to standard error, while its standard output
    // is kept back to be searched for the summary.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // One directory above this program's own is handed to the script as the build directory.
    const QString build = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    p.start(QStringLiteral(VELTRANE_BENCH_PEERS),
            QStringList{build, QStringLiteral("--console-only"), QStringLiteral("--pairs"),
                        QString::number(runs), QStringLiteral("--seconds"),
                        QString::number(seconds)} +
                extra);
    // The -1 takes away the default limit of 30 seconds, which the streams would soon exceed. A
    // failure to start and a failed wait both end as a list of one text, which callers put where
    // the figure would stand.
    if (!p.waitForStarted() || !p.waitForFinished(-1)) {
        say(QStringLiteral("bench-table: bench-peers did not run"));
        return {QStringLiteral("not run")};
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    std::fputs(qPrintable(out), stderr);
    const QRegularExpressionMatch m = summary.match(out);
    if (!m.hasMatch())
        return {QStringLiteral("failed: see above")};
    // The first captured text is the whole match; without it, index 0 is the first group of the
    // caller's expression. A list from an expression with several groups is therefore longer than
    // the single text of a failure, and scanCostRows() tells them apart by that.
    return m.capturedTexts().mid(1);
}

// How often and how long the parts of the table run; a default holds until parseOptions()
// overwrites it. Several groups share a value, so changing one can lengthen more than its name
// suggests.
struct Options {
    // Also the number of pairs in recordingASession(), where the repetitions take place inside the
    // benchmark program.
    int runs = 5;
    // Used for the streams over the real port, through ser2net, for the recording and for the
    // command line tool.
    int streamSeconds = 5;
    int memoryRuns = 3;
    int memorySeconds = 60;
    int startupRuns = 10;
    // This and textSeconds set the scan record runs of scanCostRows() as well as the text runs.
    int textRuns = 3;
    int textSeconds = 30;
    int plotsRuns = 3;
    int plotsSeconds = 20;
    // Zero stands for no soak, and main() then makes the table. parseOptions() refuses values
    // below 1, so zero means that the option was not given.
    int soakSeconds = 0;
};

// Reads pairs of a name and a positive whole number. Anything else gives nullopt, for which main()
// prints the usage; an option given twice keeps its last value.
std::optional<Options> parseOptions(const QStringList& args) {
    Options o;
    // The pointers lead into `o`, so a match stores its value straight into the struct that is
    // returned. A new option needs a field in Options, an entry here and a word in the usage text.
    const QList<std::pair<QString, int*>> known{
        {"--runs", &o.runs},
        {"--stream-seconds", &o.streamSeconds},
        {"--memory-runs", &o.memoryRuns},
        {"--memory-seconds", &o.memorySeconds},
        {"--startup-runs", &o.startupRuns},
        {"--text-runs", &o.textRuns},
        {"--text-seconds", &o.textSeconds},
        {"--plots-runs", &o.plotsRuns},
        {"--plots-seconds", &o.plotsSeconds},
        {"--soak", &o.soakSeconds},
    };
    // Starts at 1 because the first argument is the program's own path.
    for (int i = 1; i < args.size(); ++i) {
        auto it = std::find_if(known.begin(), known.end(),
                               [&](const auto& k) { return k.first == args[i]; });
        bool ok = false;
        // The order of the tests matters: the name must be known before it->second is used, and a
        // value must follow before args[++i] is read. That ++i also steps over the value, so the
        // loop goes on with the next name. With "--runs 7" runs becomes 7; "--runs" at the end,
        // "--runs x" and "--runs 0" are refused.
        if (it == known.end() || i + 1 >= args.size() ||
            (*it->second = args[++i].toInt(&ok), !ok) || *it->second < 1)
            return std::nullopt;
    }
    return o;
}

// qVersion() names the Qt library loaded at run time, which can differ from the headers the
// program was built with.
QString machine() {
    return QStringLiteral("%1, %2 CPUs, Qt %3")
        .arg(QSysInfo::prettyProductName())
        .arg(QThread::idealThreadCount())
        .arg(QString::fromLatin1(qVersion()));
}

// A row with just its first cell filled. It comes as a list so that a group can write heading +
// rows as one expression.
QList<Row> heading(const QString& text) {
    return {Row{text, {}, {}, {}}};
}

// The physical figures a handling time is compared with.
QString frameReference() {
    // 256 B at 5760 B/s take 44.4 ms. The text in brackets is written out by hand, here and in
    // recordReference(), and has to follow if the constants in wire.h change.
    return QStringLiteral("%1 on the wire (256 B x 10 bit / 57600 Bd)")
        .arg(ms(wireMs(kFrameReplyBytes)));
}
// 15 B take 2.6 ms. In continuous scanning the next record is complete that much later, so a
// handling time above this figure would let a backlog grow.
QString recordReference() {
    return QStringLiteral("%1 on the wire (15 B x 10 bit / 57600 Bd)")
        .arg(ms(wireMs(kScanRecordBytes)));
}
// In 50 ms the line carries 288 B, which is nine encoder lines of 32 B. Handling one such block
// has to fit well inside the interval for the window to stay responsive.
QString pollReference() {
    return QStringLiteral("%1 ms between polls (%2 B arrive in it)")
        .arg(kPollIntervalMs)
        .arg(kPollBytes);
}

// 5760 / 15 = 384 records a second. Some of the reference texts below spell this number out, so
// they have to change along with it.
constexpr double kRecordsPerSecond = kWireBytesPerSecond / kScanRecordBytes;

// A row of the median time of one iteration of the benchmark `key`, in
// microseconds.
struct TimeFigure {
    QString figure;
    QString key;
    QString reference;
};

QList<Row> timeRows(const QList<Run>& runs, const QList<TimeFigure>& figures) {
    // One row per figure, even where no run matches the key: the row then shows "not run", and the
    // table keeps its shape when a benchmark is missing.
    QList<Row> rows;
    for (const TimeFigure& f : figures)
        rows << Row{f.figure, medianOf(select(runs, f.key)), QStringLiteral("us"), f.reference};
    return rows;
}

Row lostRow(const QString& what, const QList<Run>& runs) {
    // Summed over the runs rather than taken as a median, since a median of 0 would hide a single
    // run that lost something.
    const double lost = sumOf(runs, QStringLiteral("lost"));
    // Scan records that came shifted, encoder lines that came with a gap.
    const double extra = std::isnan(sumOf(runs, QStringLiteral("garbled")))
                             ? sumOf(runs, QStringLiteral("missing"))
                             : sumOf(runs, QStringLiteral("garbled"));
    // The number of runs includes failed ones, but then the failure's text takes the place of the
    // sum. If the benchmark reports neither "garbled" nor "missing", `extra` is NaN and its clause
    // is left out of the reference.
    return Row{QStringLiteral("Lost %1 (sent - handled), all %2 runs").arg(what).arg(runs.size()),
               failure(runs).value_or(whole(lost)), what,
               QStringLiteral("must be 0: %1 sent in all%2")
                   .arg(whole(sumOf(runs, QStringLiteral("sent"))))
                   .arg(std::isnan(extra)
                            ? QString()
                            : QStringLiteral("; %1 out of order or garbled").arg(whole(extra)))};
}

// Each group of the table runs its own benchmarks and makes its rows of
// them; the table is the groups one after another (kSections, below).

QList<Row> handlingInTheWindow(const Options& o) {
    say(QStringLiteral("bench-table: handling times in the real window"));
    // No filter is given, so the program runs everything it has by default, and the rows below
    // pick their results by key.
    const QList<Run> dispatch = runBenchmark(QStringLiteral("dispatch_bench"), {}, o.runs);
    // Added to the polls at 19,000 and 20,000 lines: besides fitting into the interval, their time
    // is to be compared with that at 1,000 lines, which shows whether the cost grows with what the
    // panel holds.
    const QString same = QStringLiteral("; same as at 1,000");
    return heading(QStringLiteral("The real window, in-memory line: one block handled")) +
           timeRows(
               dispatch,
               {
                   {"Frame: read 256 B, copy, FrameLoad, blit", "BM_FrameEvent", frameReference()},
                   {"Scan record, details + graph, continuous scanning", "BM_ScanEvent",
                    recordReference()},
                   {"Scan record replacing a report of 15 lines (after a fill)",
                    "BM_ScanReplacing/held:15", recordReference()},
                   {"Scan record replacing 20,000 encoder lines (after a fill)",
                    "BM_ScanReplacing/held:20000",
                    recordReference() + QStringLiteral("; same as with 15 lines")},
                   {"Encoder poll of 288 B, panel at 1,000 lines", "BM_EncoderPoll/held:1000",
                    pollReference()},
                   {"Encoder poll of 288 B, panel at 19,000 lines", "BM_EncoderPoll/held:19000",
                    pollReference() + same},
                   {"Encoder poll of 288 B, panel full at 20,000 lines (drops the oldest)",
                    "BM_EncoderPoll/held:20000", pollReference() + same},
               });
}

QList<Row> streamsOverARealPort(const Options& o) {
    say(QStringLiteral("bench-table: streams from the simulated board, %1 s each")
            .arg(o.streamSeconds));
    // The filter admits the paced variant of the three streams and the frame request count. The
    // unpaced encoder stream is left to theRealExecutable(), which runs it for its memory figures.
    const QList<Run> streams = runBenchmark(
        QStringLiteral("stream_bench"),
        {QStringLiteral("--seconds=%1").arg(o.streamSeconds),
         QStringLiteral(
             "--benchmark_filter=BM_((Scan|Frame|Encoder)Stream/paced:1|FrameRequests)")},
        o.runs);
    // One process delivers the four kinds of result, and they are separated here by the start of
    // their names. The filter above and these keys have to agree, or a row reads "not run".
    const QList<Run> scans = select(streams, QStringLiteral("BM_ScanStream/paced:1"));
    const QList<Run> frames = select(streams, QStringLiteral("BM_FrameStream/paced:1"));
    const QList<Run> frameRequests = select(streams, QStringLiteral("BM_FrameRequests"));
    const QList<Run> lines = select(streams, QStringLiteral("BM_EncoderStream/paced:1"));
    // The references work out to 5760 / 15 = 384 records/s, 1000 / 200 = 5 frames/s and 5760 / 32
    // = 180 lines/s. Beside each stream rate stands what the board really sent, so a slow sender
    // can be told from a slow console. The backlog is the worst of the runs, because one stall in
    // one run is what it is there to show.
    return heading(QStringLiteral(
                       "Real serial port, simulated board (paced), offscreen window, %1 s runs")
                       .arg(o.streamSeconds)) +
           QList<Row>{
               {QStringLiteral("Scan records handled per second, back to back, details + graph"),
                medianOf(scans, QStringLiteral("handled_per_s")), QStringLiteral("records/s"),
                QStringLiteral("sent %1/s; the wire carries %2/s (5760 B/s / 15 B)")
                    .arg(medianOf(scans, QStringLiteral("sent_per_s")))
                    .arg(number(kRecordsPerSecond))},
               lostRow(QStringLiteral("records"), scans),
               {QStringLiteral("Largest backlog after a record, worst of %1 runs")
                    .arg(scans.size()),
                failure(scans).value_or(whole(maxOf(scans, QStringLiteral("backlog_max_bytes")))),
                QStringLiteral("bytes"),
                QStringLiteral("one record is %1 B").arg(kScanRecordBytes)},
               {QStringLiteral("Frame requests per second on the wire, Scan Frame On"),
                // Three decimals: the tick is to hold 5/s within 1 %.
                failure(frameRequests)
                    .value_or(QString::number(
                        median(field(frameRequests, QStringLiteral("requests_per_s"))), 'f', 3)),
                QStringLiteral("frames/s"),
                QStringLiteral(
                    "%1/s at one per %2 ms tick; board answers at once; first to last of %3 s")
                    .arg(number(1000.0 / kFrameIntervalMs))
                    .arg(kFrameIntervalMs)
                    .arg(medianOf(frameRequests, QStringLiteral("span_s")))},
               lostRow(QStringLiteral("frames"), frames),
               {QStringLiteral("Encoder lines shown per second, full wire speed"),
                medianOf(lines, QStringLiteral("handled_per_s")), QStringLiteral("lines/s"),
                QStringLiteral("sent %1/s; the wire carries %2/s (5760 B/s / 32 B)")
                    .arg(medianOf(lines, QStringLiteral("sent_per_s")))
                    .arg(number(kWireBytesPerSecond / kEncoderLineBytes))},
               lostRow(QStringLiteral("lines"), lines),
           };
}

// After a stop: how long the stream's tail goes on, and the longest silence
// inside it, behind an adapter's 16 ms latency timer, directly and through
// ser2net; the quiet time a request waits for must be longer than that.
QList<Row> quietAfterAStop(const Options&) {
    say(QStringLiteral("bench-table: the tail of a stream after its stop"));
    // One repetition suffices, as the 10 stops of each stream are made inside the benchmark, which
    // reports its maxima over them.
    const QList<Run> tails = runBenchmark(
        QStringLiteral("quiet_bench"),
        {QStringLiteral("--stops=10"), QStringLiteral("--benchmark_filter=latency:16")}, 1);
    QList<Row> rows = heading(
        QStringLiteral("After a stop, board behind a 16 ms adapter, 10 stops of each stream"));
    // The position of a name is the number after "line:" in the benchmark's name: 0 the
    // pseudo-terminal, 1 RFC 2217, 2 raw TCP. The order is the same as in the ServedLine enum and
    // must not be changed on its own.
    const char* lines[] = {"pseudo-terminal", "rfc2217:// through ser2net",
                           "tcp:// through ser2net"};
    for (int line = 0; line < 3; ++line) {
        // The two streams of a line are pooled, so a row gives the longer silence of the two. If
        // either of them failed, its message is shown instead.
        QList<Run> both;
        for (int stream = 0; stream < 2; ++stream)
            both += select(tails, QStringLiteral("BM_TailAfterStop/line:%1/stream:%2/latency:16")
                                      .arg(line)
                                      .arg(stream));
        // The silence in the value column has to stay below the quiet time in the reference. A
        // longer gap would let a request go out while bytes of the old stream are still to come.
        rows << Row{QStringLiteral("Longest silence before a tail's last byte, %1")
                        .arg(QLatin1String(lines[line])),
                    failure(both).value_or(number(maxOf(both, QStringLiteral("silence_ms_max")))),
                    QStringLiteral("ms"),
                    QStringLiteral("a request waits for %1 of quiet; longest tail %2")
                        .arg(ms(maxOf(both, QStringLiteral("quiet_ms"))))
                        .arg(ms(maxOf(both, QStringLiteral("tail_ms_max"))))};
    }
    return rows;
}

QList<Row> throughSer2net(const Options& o) {
    say(QStringLiteral("bench-table: scanning through ser2net, %1 s each").arg(o.streamSeconds));
    const QList<Run> remote =
        runBenchmark(QStringLiteral("remote_bench"),
                     {QStringLiteral("--seconds=%1").arg(o.streamSeconds)}, o.runs);
    // The line numbers follow the same order as in quietAfterAStop(): direct, RFC 2217, raw TCP.
    const QList<Run> direct = select(remote, QStringLiteral("BM_ScanThrough/line:0"));
    const QList<Run> rfc2217 = select(remote, QStringLiteral("BM_ScanThrough/line:1"));
    const QList<Run> tcp = select(remote, QStringLiteral("BM_ScanThrough/line:2"));
    // Each line through ser2net beside the direct one, and that beside the wire.
    auto delivered = [](const QString& line, const QList<Run>& runs, const QList<Run>& beside) {
        // An empty `beside` selects the wire's 384 records/s as the reference. The direct row asks
        // for that by passing {}; the ser2net rows fall back to it as well when there are no
        // direct runs to compare with.
        return Row{
            QStringLiteral("Scan records delivered per second, %1").arg(line),
            medianOf(runs, QStringLiteral("handled_per_s")), QStringLiteral("records/s"),
            QStringLiteral("sent %1/s%2")
                .arg(medianOf(runs, QStringLiteral("sent_per_s")))
                .arg(beside.isEmpty()
                         ? QStringLiteral("; the wire carries %1/s").arg(number(kRecordsPerSecond))
                         : QStringLiteral("; direct %1/s")
                               .arg(medianOf(beside, QStringLiteral("handled_per_s"))))};
    };
    // lostRow() sums over both ser2net lines at once. Its wording speaks of one set of runs, so
    // the label is replaced to say that two are pooled: with 5 runs each it reads "all 10 runs of
    // both".
    Row lost = lostRow(QStringLiteral("records"), rfc2217 + tcp);
    lost.figure =
        QStringLiteral("Lost records through ser2net (sent - handled), all %1 runs of both")
            .arg(rfc2217.size() + tcp.size());
    return heading(QStringLiteral(
                       "Through ser2net on loopback, simulated board (paced), no window, %1 s runs")
                       .arg(o.streamSeconds)) +
           QList<Row>{
               delivered(QStringLiteral("pseudo-terminal, direct"), direct, {}),
               delivered(QStringLiteral("rfc2217:// through ser2net"), rfc2217, direct),
               delivered(QStringLiteral("tcp:// through ser2net"), tcp, direct),
               lost,
           };
}

// The console's CPU per MB of encoder text shown, from scripts/bench-peers
// run on the console alone: the real executable on a private Xvfb, fed
// 34-byte lines at the wire's speed over a pseudo-terminal.
Row textCostRow(const Options& o) {
    say(QStringLiteral("bench-table: the console's CPU per MB of text, %1 runs of %2 s")
            .arg(o.textRuns)
            .arg(o.textSeconds));
    // The three groups become got[0] to got[2]: CPU per MB, peak memory and whether the text was
    // kept. The expression has to match the script's summary line to the letter, or the row reads
    // "failed: see above".
    static const QRegularExpression summary(
        QStringLiteral(R"(bench-peers: veltrane cpu_per_mb=(\S+) peak_mib=(\S+) kept=(\S+))"));
    const QStringList got = runPeers({}, o.textRuns, o.textSeconds, summary);
    // After a failure got holds just the reason, which value(0) puts into the median column while
    // the other two fall back to "n/a". The captures are used in the order of the sentence, so
    // got[2] comes before got[1]. The size is in decimal megabytes: 30 s x 5760 B/s = 0.1728 MB.
    return {QStringLiteral("CPU per MB of encoder text shown (build/veltrane, Xvfb)"), got.value(0),
            QStringLiteral("CPU-s/MB"),
            QStringLiteral("%1 runs of %2 s of 34-byte lines at 5760 B/s (%3 MB each); newest line "
                           "on top, none lost, in every run: %4; peak RSS %5 MiB")
                .arg(o.textRuns)
                .arg(o.textSeconds)
                .arg(number(o.textSeconds * kWireBytesPerSecond / 1e6))
                .arg(got.value(2, QStringLiteral("n/a")))
                .arg(got.value(1, QStringLiteral("n/a")))};
}

// The same for continuous scanning: 15-byte records back to back, shown in
// the full view ("Scan Details" and "Graph Track") and in the plain one.
QList<Row> scanCostRows(const Options& o) {
    say(QStringLiteral("bench-table: the console's CPU per MB of scan records, %1 runs of %2 s "
                       "of each view")
            .arg(o.textRuns)
            .arg(o.textSeconds));
    // Eight groups, four for the full view and then the same four for the plain one. A view's
    // figures therefore start at 0 or at 4, which is what `at` means below.
    static const QRegularExpression summary(QStringLiteral(
        R"(bench-peers: scan full cpu_per_mb=(\S+) us_per_record=(\S+) peak_mib=(\S+) kept=(\S+))"
        R"( plain cpu_per_mb=(\S+) us_per_record=(\S+) peak_mib=(\S+) kept=(\S+))"));
    // A single call of the script covers both views, so both rows share one failure if it does not
    // come out.
    const QStringList got =
        runPeers({QStringLiteral("--scan")}, o.textRuns, o.textSeconds, summary);
    // From `at` on lie the CPU per MB, the microseconds per record, the peak memory and whether
    // the view kept up. The test for a size of 1 puts the reason of a failure into both rows;
    // without it the plain view would read index 4 of a list of one and show an empty cell.
    const auto row = [&](const QString& view, int at) {
        return Row{
            QStringLiteral("CPU per MB of scan records shown, %1 (build/veltrane, Xvfb)").arg(view),
            got.size() == 1 ? got.value(0) : got.value(at), QStringLiteral("CPU-s/MB"),
            QStringLiteral("%1 runs of %2 s of records at 5760 B/s (384/s); %3 us a "
                           "record; kept up, the last record sent shown, in every run: "
                           "%4; peak RSS %5 MiB")
                .arg(o.textRuns)
                .arg(o.textSeconds)
                .arg(got.value(at + 1, QStringLiteral("n/a")))
                .arg(got.value(at + 3, QStringLiteral("n/a")))
                .arg(got.value(at + 2, QStringLiteral("n/a")))};
    };
    return {row(QStringLiteral("details and graph"), 0), row(QStringLiteral("plain view"), 4)};
}

// Peak memory after a long stream of one kind, each run in a fresh process.
QList<Run> memoryRuns(const Options& o, const char* which) {
    // The filter is a regular expression that may match anywhere in a name, hence the ^. The slash
    // at the end keeps "paced:1" from matching the start of a longer number, and it requires the
    // name to go on after it.
    return runFresh(QStringLiteral("stream_bench"),
                    {QStringLiteral("--seconds=%1").arg(o.memorySeconds),
                     QStringLiteral("--benchmark_filter=^%1/").arg(QLatin1String(which))},
                    o.memoryRuns);
}

Row memoryRow(const Options& o, const QString& what, const QList<Run>& runs,
              const QString& received) {
    // The amount received is an upper bound worked out from the wire's speed, not a measurement,
    // which is why the text says "at most". The memory at a quarter and at the end shows whether
    // the peak was reached early or is still rising.
    return Row{QStringLiteral("Peak RSS after %1 s of %2").arg(o.memorySeconds).arg(what),
               medianOf(runs, QStringLiteral("rss_peak_MiB")), QStringLiteral("MiB"),
               QStringLiteral("at most %1 received (%2 s x 5760 B/s); RSS %3 MiB at start, %4 at "
                              "1/4, %5 at end")
                   .arg(received)
                   .arg(o.memorySeconds)
                   .arg(medianOf(runs, QStringLiteral("rss_start_MiB")))
                   .arg(medianOf(runs, QStringLiteral("rss_quarter_MiB")))
                   .arg(medianOf(runs, QStringLiteral("rss_end_MiB")))};
}

QList<Row> theRealExecutable(const Options& o) {
    say(QStringLiteral("bench-table: start-up under a private Xvfb"));
    // The last argument starts the benchmark through the Xvfb wrapper.
    const QList<Run> startup =
        runBenchmark(QStringLiteral("startup_bench"), {}, o.startupRuns, true);
    // The measurements are taken here one by one, before the rows are put together. Each call
    // waits for its processes to end, so none of them competes with another for the CPU.
    const Row textCost = textCostRow(o);
    const QList<Row> scanCost = scanCostRows(o);
    say(QStringLiteral("bench-table: memory after %1 s of streaming, %2 runs each")
            .arg(o.memorySeconds)
            .arg(o.memoryRuns));
    const QList<Run> encoder = memoryRuns(o, "BM_EncoderStream/paced:1");
    const QList<Run> scans = memoryRuns(o, "BM_ScanStream/paced:1");
    // With paced:0 the board is not held to the wire's speed, so no bound on the bytes can be
    // worked out. That row reports the lines handled, lost and kept in the panel instead.
    const QList<Run> flood = memoryRuns(o, "BM_EncoderStream/paced:0");
    // For the default of 60 s this is 60 x 5760 / 1024 = 337.5 KiB. It serves both paced rows,
    // since text and records fill the same line.
    const QString receivedKiB = number(o.memorySeconds * kWireBytesPerSecond / 1024);
    // The start-up time comes in microseconds and is scaled by 1e-3 to milliseconds. It is the one
    // row here that rests on iteration time; the memory rows read counters.
    return heading(QStringLiteral("The real executable")) +
           QList<Row>{
               {QStringLiteral("Start-up to a shown window (build/veltrane, Xvfb)"),
                medianOf(startup, {}, 1e-3), QStringLiteral("ms"),
                QStringLiteral("no wire figure; %1 starts").arg(startup.size())},
               textCost,
               scanCost.at(0),
               scanCost.at(1),
               memoryRow(o, QStringLiteral("encoder lines at full wire speed"), encoder,
                         QStringLiteral("%1 KiB of text").arg(receivedKiB)),
               memoryRow(o, QStringLiteral("continuous scanning, back to back"), scans,
                         QStringLiteral("%1 records (%2 KiB)")
                             .arg(whole(o.memorySeconds * kRecordsPerSecond))
                             .arg(receivedKiB)),
               {QStringLiteral("Peak RSS after %1 s of encoder lines, board unpaced")
                    .arg(o.memorySeconds),
                medianOf(flood, QStringLiteral("rss_peak_MiB")), QStringLiteral("MiB"),
                QStringLiteral("%1 lines shown (%2 lost), the panel kept %3; RSS %4 MiB at start, "
                               "%5 at 1/4, %6 at end")
                    .arg(medianOf(flood, QStringLiteral("handled")))
                    .arg(failure(flood).value_or(whole(sumOf(flood, QStringLiteral("lost")))))
                    .arg(medianOf(flood, QStringLiteral("panel_lines")))
                    .arg(medianOf(flood, QStringLiteral("rss_start_MiB")))
                    .arg(medianOf(flood, QStringLiteral("rss_quarter_MiB")))
                    .arg(medianOf(flood, QStringLiteral("rss_end_MiB")))},
           };
}

QList<Row> thePartsOnTheirOwn(const Options& o) {
    say(QStringLiteral("bench-table: the imaging and encoder parts on their own"));
    // The $ admits just the plain names, and leaves out variants that carry arguments after them.
    const QList<Run> imaging = runBenchmark(
        QStringLiteral("imaging_bench"),
        {QStringLiteral("--benchmark_filter=BM_(FramePath|TrackPath|PaintBoard)$")}, o.runs);
    // The filter lets through what the rows below name and little else, to keep the table's run
    // short. A new row therefore needs its benchmark admitted here too, or it will show "not run".
    const QList<Run> encoder = runBenchmark(
        QStringLiteral("encoder_bench"),
        {QStringLiteral(
            "--benchmark_filter=BM_(Poll/held:(1000|20000)/paint:0|Replace/held:(0|20000)/|"
            "DisposeSlice|FullPanelMemory)")},
        o.runs);
    // A memory figure, read from counters, so it gets a row of its own and does not go through
    // timeRows(), which shows times.
    const QList<Run> fullPanel = select(encoder, QStringLiteral("BM_FullPanelMemory"));
    return heading(QStringLiteral("The parts on their own (imaging_bench, encoder_bench)")) +
           timeRows(
               imaging,
               {
                   {"Frame picture: copy, FrameLoad, FrameShow", "BM_FramePath", frameReference()},
                   {"Track: AddMotion, PlotTrack (mark, caption, blit)", "BM_TrackPath",
                    recordReference()},
                   {"Paint of the track picture", "BM_PaintBoard", recordReference()},
               }) +
           timeRows(
               encoder,
               {
                   {"Encoder stream + prepend, panel at 1,000 lines", "BM_Poll/held:1000/paint:0",
                    pollReference()},
                   {"Encoder stream + prepend, panel full at 20,000 lines",
                    "BM_Poll/held:20000/paint:0", pollReference()},
                   {"Report replacing an empty panel", "BM_Replace/held:0", recordReference()},
                   {"Report replacing 20,000 lines", "BM_Replace/held:20000", recordReference()},
                   {"One slice of freeing a replaced panel", "BM_DisposeSlice", recordReference()},
               }) +
           QList<Row>{
               {QStringLiteral("A full panel of 20,000 lines, shown"),
                medianOf(fullPanel, QStringLiteral("rss_MiB")), QStringLiteral("MiB"),
                QStringLiteral("%1 B of memory a line")
                    .arg(medianOf(fullPanel, QStringLiteral("bytes_per_line")))},
           };
}

// Recording the session from the window (record_bench): continuous
// scanning at the wire's speed, details and graph shown, without and with a
// recording, in pairs one after the other.
QList<Row> recordingASession(const Options& o) {
    say(QStringLiteral("bench-table: recording a session, %1 pairs of %2 s streams")
            .arg(o.runs)
            .arg(o.streamSeconds));
    // The repetitions are the pairs inside the program, so the report holds a single run and
    // medianOf() merely reads its counters. Streams with and without a recording alternate there,
    // so that a slow change in the machine's speed bears on both sides of a ratio.
    const QList<Run> cost = runBenchmark(QStringLiteral("record_bench"),
                                         {QStringLiteral("--seconds=%1").arg(o.streamSeconds),
                                          QStringLiteral("--pairs=%1").arg(o.runs)},
                                         1);
    // QString::arg() fills the lowest-numbered marker still left, not the first in the text. The
    // seventh and eighth arguments, ratio_min and ratio_max, therefore land in %7 and %8 although
    // these stand before %2. Arguments must be kept in the order of the numbers.
    return heading(QStringLiteral("Recording a session, real serial port, simulated board (paced), "
                                  "offscreen window, %1 s streams")
                       .arg(o.streamSeconds)) +
           QList<Row>{
               {QStringLiteral("Console CPU with a recording over without, back-to-back scanning, "
                               "details + graph"),
                medianOf(cost, QStringLiteral("ratio")), QStringLiteral("x"),
                QStringLiteral("at most 1.1; median of %1 pairs run one after the other (%7 to "
                               "%8): %2 CPU-s/s without, %3 with; %4 and %5 records/s; the file "
                               "grew %6 B/s")
                    .arg(medianOf(cost, QStringLiteral("pairs")))
                    .arg(medianOf(cost, QStringLiteral("cpu_plain")))
                    .arg(medianOf(cost, QStringLiteral("cpu_recording")))
                    .arg(medianOf(cost, QStringLiteral("records_per_s_plain")))
                    .arg(medianOf(cost, QStringLiteral("records_per_s_recording")))
                    .arg(medianOf(cost, QStringLiteral("file_bytes_per_s")))
                    .arg(medianOf(cost, QStringLiteral("ratio_min")))
                    .arg(medianOf(cost, QStringLiteral("ratio_max")))},
           };
}

// veltrane-cli run as a script runs it (cli_bench), against the paced board.
QList<Row> theCommandLineTool(const Options& o) {
    say(QStringLiteral("bench-table: veltrane-cli against the simulated board"));
    const QList<Run> cli = runBenchmark(
        QStringLiteral("cli_bench"), {QStringLiteral("--seconds=%1").arg(o.streamSeconds)}, o.runs);
    // Two figures of different kinds: the first is a rate read from counters, the second the time
    // of an iteration.
    const QList<Run> follow = select(cli, QStringLiteral("BM_ScanFollow"));
    const QList<Run> first = select(cli, QStringLiteral("BM_FirstValue"));
    // The wire's share of a single read is 6 bytes, or about 1.04 ms; the rest of the measured
    // time is the program starting up, opening the line and ending its work.
    return heading(QStringLiteral("veltrane-cli, simulated board (paced), %1 s runs")
                       .arg(o.streamSeconds)) +
           QList<Row>{
               {QStringLiteral("scan --follow --format csv: records written per second"),
                medianOf(follow, QStringLiteral("handled_per_s")), QStringLiteral("records/s"),
                QStringLiteral("sent %1/s; the wire carries %2/s (5760 B/s / 15 B); %3 of %4 sent "
                               "lost in all runs")
                    .arg(medianOf(follow, QStringLiteral("sent_per_s")))
                    .arg(number(kRecordsPerSecond))
                    .arg(failure(follow).value_or(whole(sumOf(follow, QStringLiteral("lost")))))
                    .arg(whole(sumOf(follow, QStringLiteral("sent"))))},
               {QStringLiteral("read 0: start of the program to the value on standard output"),
                medianOf(first, {}, 1e-3), QStringLiteral("ms"),
                QStringLiteral("%1 on the wire (5 B out, 1 B back); median of %2 runs of 10 starts")
                    .arg(ms(wireMs(6)))
                    .arg(first.size())},
           };
}

// The CPU per MB that the registers' plot window adds while the board scans,
// from bench/plots/plots-peers run on the console alone: the real executable
// on a private Xvfb, continuous scanning from the simulated board with the
// full view, the plot window closed and open, interleaved.
struct PlotsCost {
    // The default is what the table shows if the script cannot be run. A failed match replaces it
    // with another text, a good one with the figure.
    QString added = QStringLiteral("not run");
    // Empty, like `open`, unless the summary was found; the row then shows "n/a" for both.
    QString closed;
    QString open;
};

// Works as runPeers() does, but on the plots script and with the three captures put into named
// fields.
PlotsCost runPlotsCost(int runs, int seconds) {
    PlotsCost cost;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString build = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    p.start(QStringLiteral(VELTRANE_PLOTS_PEERS),
            {build, QStringLiteral("--console-only"), QStringLiteral("--pairs"),
             QString::number(runs), QStringLiteral("--seconds"), QString::number(seconds)});
    // Waits without a time limit, as the length of the run depends on the options.
    if (!p.waitForStarted() || !p.waitForFinished(-1)) {
        say(QStringLiteral("bench-table: plots-peers did not run"));
        return cost;
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    std::fputs(qPrintable(out), stderr);
    static const QRegularExpression summary(
        QStringLiteral(R"(plots-peers: closed=(\S+) open=(\S+) added=(\S+))"));
    const QRegularExpressionMatch m = summary.match(out);
    // The script did run, so its own output, already copied to standard error, is where the cause
    // can be found.
    if (!m.hasMatch()) {
        cost.added = QStringLiteral("failed: see above");
        return cost;
    }
    cost.closed = m.captured(1);
    cost.open = m.captured(2);
    cost.added = m.captured(3);
    return cost;
}

// The registers over time: a record's cost, a paint, how often the window
// paints while the board scans, the CPU it adds, and memory with an hour kept.
QList<Row> theRegistersOverTime(const Options& o) {
    say(QStringLiteral("bench-table: the registers over time"));
    // These benchmarks share one process, which is fine for times and rates. The hour's memory is
    // measured separately below.
    const QList<Run> parts = runBenchmark(
        QStringLiteral("plots_bench"),
        {QStringLiteral("--benchmark_filter=BM_(HistoryAppend|ColumnsAdd|ColumnsRebuild/3600|"
                        "ChartPaint/600|PaintsWhileScanning|CsvOfAnHour)")},
        o.runs);
    const QList<Run> columns = select(parts, QStringLiteral("BM_ColumnsAdd"));
    const QList<Run> paints = select(parts, QStringLiteral("BM_PaintsWhileScanning"));
    say(QStringLiteral("bench-table: an hour of records through the window"));
    // Run in a process of its own because a peak includes whatever earlier benchmarks in the same
    // process had held. One run is made, so the medians in its row are that run's values.
    const QList<Run> hour = runFresh(QStringLiteral("plots_bench"),
                                     {QStringLiteral("--benchmark_filter=BM_HourOfRecords")}, 1);
    say(QStringLiteral("bench-table: the CPU the plot window adds, %1 runs of %2 s")
            .arg(o.plotsRuns)
            .arg(o.plotsSeconds));
    // Measured after the benchmark programs have ended, so the CPU time of the real executable is
    // taken without them running beside it.
    const PlotsCost cost = runPlotsCost(o.plotsRuns, o.plotsSeconds);
    // 600 s / 800 px = 0.75 s for a column. At 384 records a second about 288 records fall into
    // one column, so few records make the picture move.
    const QString column = QStringLiteral("a column moves every 750 ms (10 min / 800 px)");
    // An hour at 384 records a second is 384 x 3600 = 1,382,400 records, the number in the texts
    // below. The rebuild time is scaled to milliseconds, unlike the rows from timeRows(), which
    // stay in microseconds.
    return heading(QStringLiteral("Registers over time (plots_bench, bench/plots/plots-peers)")) +
           timeRows(parts,
                    {
                        {"A record into an hour's full history (the oldest gives way)",
                         "BM_HistoryAppend", recordReference()},
                        {"A record into the columns of 10 min over 800 px, all eight series",
                         "BM_ColumnsAdd",
                         recordReference() + QStringLiteral("; %1 of records change a column")
                                                 .arg(medianOf(columns, "changes_per_record"))},
                        {"Paint of eight strips over 800 px, 10-minute span", "BM_ChartPaint/600",
                         column},
                    }) +
           QList<Row>{
               {QStringLiteral("An hour's span laid out afresh over 800 px (1.38 M records)"),
                medianOf(select(parts, QStringLiteral("BM_ColumnsRebuild/3600")), {}, 1e-3),
                QStringLiteral("ms"), QStringLiteral("on a resize, a new span or a resume")},
               {QStringLiteral(
                    "Paints a second while scanning at 384 records/s, 10 min over 800 px"),
                medianOf(paints, QStringLiteral("paints_per_s")), QStringLiteral("paints/s"),
                QStringLiteral("at most the display's rate; %1, the rest one column each")
                    .arg(column)},
               {QStringLiteral("CPU per MB added by the plot window open on 10 min over 800 px"),
                cost.added, QStringLiteral("CPU-s/MB"),
                QStringLiteral("build/veltrane on Xvfb, details + graph: closed %1, open %2; %3 "
                               "runs of %4 s; beside CuteCom's hex view: bench/plots/plots-peers")
                    .arg(cost.closed.isEmpty() ? QStringLiteral("n/a") : cost.closed)
                    .arg(cost.open.isEmpty() ? QStringLiteral("n/a") : cost.open)
                    .arg(o.plotsRuns)
                    .arg(o.plotsSeconds)},
               {QStringLiteral(
                    "Peak RSS with an hour of records kept (1,382,400 through the window)"),
                medianOf(hour, QStringLiteral("peak_MiB")), QStringLiteral("MiB"),
                QStringLiteral("at most 100 MiB; %1 MiB before the records, fed at %2 records/s")
                    .arg(medianOf(hour, QStringLiteral("peak_MiB_before")))
                    .arg(medianOf(hour, QStringLiteral("records_per_s")))},
           };
}

// The table's groups, in the order they run and are shown. A new figure is
// a row in its group's function; a new group is a function and a line here.
using Section = QList<Row> (*)(const Options&);
// A group that fails still returns its rows, with the reason in place of the figures, so the
// groups after it run as usual.
const Section kSections[] = {
    handlingInTheWindow, streamsOverARealPort, throughSer2net,
    quietAfterAStop,     theRealExecutable,    thePartsOnTheirOwn,
    theCommandLineTool,  theRegistersOverTime, recordingASession,
};

// Prints nothing on standard output until the last group is done; until then progress is seen on
// standard error. The date in the head is thus the end of the run, not its start.
int table(const Options& o) {
    QList<Row> rows;
    for (const Section section : kSections)
        rows << section(o);

    // The two counts named here are those of most benchmarks; groups with counts of their own give
    // them in their reference texts.
    std::printf("\nVeltrane benchmarks, %s; %s.\nMedians of %d runs (memory: %d runs), wall-clock "
                "time.\n\n",
                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                qPrintable(machine()), o.runs, o.memoryRuns);
    const QString text = renderTable({QStringLiteral("Figure"), QStringLiteral("Median"),
                                      QStringLiteral("Unit"), QStringLiteral("Reference")},
                                     rows);
    std::fputs(qPrintable(text), stdout);
    // Failed benchmarks are visible in their rows and do not change the exit code. A script that
    // needs a verdict has to use --soak.
    return 0;
}

// A long stream of each kind against the paced board: what was lost, the
// largest backlog, and whether memory stayed flat once the run was warm.
int soak(int seconds) {
    // One repetition per stream, with the same anchored filter as in memoryRuns(). Both streams
    // run to their end before a row is made, so the soak takes at least twice `seconds`.
    const auto run = [seconds](const char* which) {
        say(QStringLiteral("bench-table: soak, %1 for %2 s")
                .arg(QLatin1String(which))
                .arg(seconds));
        return runBenchmark(QStringLiteral("stream_bench"),
                            {QStringLiteral("--seconds=%1").arg(seconds),
                             QStringLiteral("--benchmark_filter=^%1/").arg(QLatin1String(which))},
                            1);
    };
    const QList<Run> scans = run("BM_ScanStream/paced:1");
    const QList<Run> lines = run("BM_EncoderStream/paced:1");

    // Starts true and can only be turned false, so a failure in the first stream is not undone by
    // a good second one.
    bool ok = true;
    // Kept apart from `ok`: a run too short to judge its memory is no failure, but the closing
    // line must not claim that memory stayed flat.
    bool unjudged = false;
    QList<Row> rows;
    // Adds one stream's rows and works its outcome into `ok` and `unjudged`, which it holds by
    // reference.
    auto report = [&](const QString& what, const QString& unit, const QList<Run>& runs,
                      bool withBacklog) {
        rows << Row{QStringLiteral("%1, %2 s").arg(what).arg(seconds), {}, {}, {}};
        // This also covers an empty list, so runs.first() below has an element to return.
        if (auto f = failure(runs)) {
            rows << Row{QStringLiteral("Run"), *f, {}, {}};
            ok = false;
            return;
        }
        const Run& r = runs.first();
        // value() gives 0 for a counter that the benchmark does not report, so the three can be
        // added for both streams although each reports its own subset.
        const double lost =
            r.counters.value("lost") + r.counters.value("garbled") + r.counters.value("missing");
        // Memory is judged from when the run is warm: a quarter in, or, for
        // the encoder, once the panel holds all the lines it keeps.
        const bool panelRun = r.counters.contains("rss_full_MiB");
        const double warm =
            panelRun ? r.counters.value("rss_full_MiB") : r.counters.value("rss_quarter_MiB");
        // A negative value marks a panel that did not fill up. At 180 lines a second, 20,000 lines
        // take about 111 s, so "--soak 60", with some 10,800 lines, leaves the encoder's memory
        // unjudged.
        const bool judged = warm >= 0;
        const double growth = r.counters.value("rss_end_MiB") - warm;
        // The allowance is 1 MiB or 2 % of the warm size, whichever is larger: 1 MiB at 40 MiB,
        // where 2 % would be 0.8, and 4 MiB at 200 MiB. Memory that shrank counts as flat too.
        const bool flat = growth <= std::max(1.0, 0.02 * warm);
        // Loss counts against the soak in either case, growth only when there was a warm size to
        // compare with; otherwise `growth` was computed from a negative marker and means nothing.
        ok = ok && lost == 0 && (!judged || flat);
        if (!judged)
            unjudged = true;
        rows << Row{QStringLiteral("Sent by the board"), whole(r.counters.value("sent")), unit,
                    QStringLiteral("%1/s").arg(number(r.counters.value("sent_per_s")))}
             << Row{QStringLiteral("Handled by the console"), whole(r.counters.value("handled")),
                    unit, QStringLiteral("%1/s").arg(number(r.counters.value("handled_per_s")))}
             << Row{QStringLiteral("Lost, out of order or garbled"), whole(lost), unit,
                    lost == 0 ? QStringLiteral("none lost") : QStringLiteral("LOST")};
        // Asked for with the scan stream alone, because the reference is the size of a scan
        // record.
        if (withBacklog)
            rows << Row{QStringLiteral("Largest backlog after a record"),
                        whole(r.counters.value("backlog_max_bytes")), QStringLiteral("bytes"),
                        QStringLiteral("one record is %1 B").arg(kScanRecordBytes)};
        // The growth is spelled out in the end row next to its judgement, so a FAILED verdict can
        // be traced to memory or to the loss row above.
        rows << Row{QStringLiteral("RSS at start"),
                    number(r.counters.value("rss_start_MiB")),
                    QStringLiteral("MiB"),
                    {}}
             << Row{panelRun ? QStringLiteral("RSS once the panel was full")
                             : QStringLiteral("RSS a quarter in"),
                    judged ? number(warm) : QStringLiteral("n/a"), QStringLiteral("MiB"),
                    judged ? QString() : QStringLiteral("the panel never filled up")}
             << Row{QStringLiteral("RSS at end"), number(r.counters.value("rss_end_MiB")),
                    QStringLiteral("MiB"),
                    !judged ? QStringLiteral("not judged: the run ended before it was warm")
                            : QStringLiteral("%1 MiB since then: %2")
                                  .arg(number(growth))
                                  .arg(flat ? QStringLiteral("flat") : QStringLiteral("GROWING"))}
             << Row{QStringLiteral("Peak RSS"),
                    number(r.counters.value("rss_peak_MiB")),
                    QStringLiteral("MiB"),
                    {}};
    };
    report(QStringLiteral("Continuous scanning, back to back, details + graph"),
           QStringLiteral("records"), scans, true);
    report(QStringLiteral("Encoder lines at full wire speed"), QStringLiteral("lines"), lines,
           false);

    std::printf("\nVeltrane soak, %s; %s.\n\n",
                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                qPrintable(machine()));
    std::fputs(qPrintable(renderTable({QStringLiteral("Figure"), QStringLiteral("Value"),
                                       QStringLiteral("Unit"), QStringLiteral("Note")},
                                      rows)),
               stdout);
    // The order of the tests is the order of weight: a failure hides an unjudged run, and "memory
    // flat" is printed when both streams were judged and passed.
    std::printf("\n%s\n", !ok        ? "soak: FAILED"
                          : unjudged ? "soak: nothing lost; memory not judged for a run too short"
                                       " to fill the panel"
                                     : "soak: nothing lost, memory flat");
    // An unjudged run exits with 0, like a full success. Only the closing line tells the two
    // apart.
    return ok ? 0 : 1;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    // Needed for the arguments and for applicationDirPath(), which locates the benchmark programs.
    // exec() is not called: the work is done in blocking calls from here.
    QCoreApplication app(argc, argv);
    const auto options = veltrane::bench::parseOptions(QCoreApplication::arguments());
    if (!options) {
        std::fputs("usage: bench-table [--runs N] [--stream-seconds S] [--memory-runs N] "
                   "[--memory-seconds S]\n"
                   "                   [--startup-runs N] [--text-runs N] [--text-seconds S]\n"
                   "                   [--plots-runs N] [--plots-seconds S]\n"
                   "       bench-table --soak SECONDS\n",
                   stderr);
        // Differs from the 1 of a failed soak, so a calling script can tell a wrong command line
        // from a bad result.
        return 2;
    }
    // The soak takes precedence: options for the table given beside it are checked by
    // parseOptions() but have no effect.
    if (options->soakSeconds > 0)
        return veltrane::bench::soak(options->soakSeconds);
    return veltrane::bench::table(*options);
}
