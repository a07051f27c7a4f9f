// The "Registers over time" window with the console over the in-memory line:
// how it is opened (both menus and the key, from every control), what it
// keeps, what it saves, and that it stays out of the main window's way. On
// the offscreen platform; the save dialog is replaced by a function that
// names the file.
#include "history/historycsv.h"
#include "tests/support/wait.h"
#include "tests/support/windowprobe.h"
#include "tests/support/wirebytes.h"
#include "tests/window/ui/windowmenus.h"
#include "tests/window/widgets/drawable.h"
#include "ui/registerplots.h"
#include "ui/savemenus.h"
#include "ui/veltrane.h"
#include "widgets/datapanel.h"
#include "widgets/stripchart.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Drives the plots window and the console's main window together over an in-memory line. In most
// tests a port is chosen, scanRecords() starts a scan and feeds records, the main window's history
// takes them in, and the checks read that history or the chart drawn from it. The history belongs
// to the main window, so records count whether or not the plots are open, while the chart and its
// controls can be reached only after openPlots(). Saves take their path from nextFile, which has
// to be set before the button is clicked, and leave a note of the dialog in asked.
class PlotWindow : public WindowWithMenus {
protected:
    RegisterPlots* plots() { return window->registerPlots(); }
    // A null plots() counts as not shown, so this can be asked before the window was ever opened.
    bool plotsShown() { return plots() && plots()->isVisible(); }
    // The pointer is fetched again after showRegisterPlots(), since there may be no window before
    // that call. Waiting for the exposure lets a test click in the window or grab it straight
    // away.
    void openPlots() {
        window->showRegisterPlots();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plots()));
    }
    // The plots window becomes the active one when it opens. Qt reports a focus widget only for
    // the active window, so the console has to be active again before a test sets the focus there
    // or types.
    void backToTheConsole() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Records fed while scanning continuously, each a read of its own; waits
    // until the console has handled them all.
    void scanRecords(const std::vector<QByteArray>& records) {
        // Taken before the scan starts, so that the counts below are relative and a test can call
        // this several times on one history.
        const std::int64_t before = window->history().size();
        // A scan that is already running is left alone, so a second call feeds its records into
        // the same scan.
        if (!console().state().ScanContinuous)
            window->console().operations().CommandScanOnClick();
        ASSERT_TRUE(idle());
        for (const QByteArray& record : records) {
            comm->feed(record);
            ASSERT_TRUE(waitFor([&] { return window->history().size() > before; }));
        }
        // Waits for the exact count: with 2 records there before and 3 fed, the size must come to
        // 5. A record that is dropped or taken twice makes the wait fail.
        ASSERT_TRUE(waitFor(
            [&] { return window->history().size() == before + std::int64_t(records.size()); }));
    }
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns a pointer. A missing control, or one of another type, is reported by its name and
    // comes back as null.
    template <typename W = QWidget> W* plotControl(const QString& name) {
        W* w = plots()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
};

TEST_F(PlotWindow, TheDataPanelsAndTheGraphsMenusOpenIt) {
    choosePort();
    QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
    struct Case {
        const char* name;
        QWidget* target;
        bool offered;
    };
    // The panel is a scroll area, whose mouse and menu events arrive at its viewport, so that is
    // the widget to click. PictureTest is the counter-case: its menu opens but must not have the
    // entry.
    const Case cases[] = {
        {"TextData", control<DataPanel>("TextData")->viewport(), true},
        {"PictureBoard", control("PictureBoard"), true},
        {"PictureTest", control("PictureTest"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes what the previous case opened, so the wait at the end of this case can succeed
        // only through this case's own menu. In the first case there may be no window yet.
        if (plots())
            plots()->close();
        rightClick(c.target);
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entries(menu).contains("Registers over time"), c.offered);
        // The menu is a popup and would still be open in the next case if it were not closed here.
        if (!c.offered) {
            menu->close();
            continue;
        }
        // Stays null when no action has the text, which the assertion below catches before the
        // shortcut is read.
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Registers over time")
                entry = action;
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->shortcut(), QKeySequence("Ctrl+R")) << "the key is shown beside it";
        choose(menu, "Registers over time");
        ASSERT_TRUE(waitFor([&] { return plotsShown(); }));
        EXPECT_EQ(plots()->windowTitle(), "Registers over time");
    }
}

// Ctrl+R reaches the window's action from whichever control has the focus:
// no box takes it, and the key leaves the focused control as it was.
TEST_F(PlotWindow, CtrlROpensItFromEveryControlThatTakesTheFocus) {
    choosePort();
    QTest::mouseClick(control<QCheckBox>("CheckDetail"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
    QList<QWidget*> focusable;
    // Keeps the widgets that can really take the focus: a hidden or disabled one would make the
    // focus wait below time out. Names starting with "qt_" belong to Qt's own inner widgets, such
    // as a scroll area's viewport.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(window.get()) && w->isEnabled() &&
            !w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            focusable << w;
    // The names are checked against a fixed list because the loop below would pass without testing
    // anything if the filter let nothing through.
    QStringList names;
    for (QWidget* w : focusable)
        names << w->objectName();
    // Every box and button of the window, the bit toggles included.
    for (const char* name :
         {"ComboPort", "TextData", "TextBuffer", "CommandIbuffCount", "TextReg", "TextBuff",
          "TextScaleImmage", "CheckDetail", "CheckTrack", "CommandReadReg", "CommandResetBoard",
          "PictureTest", "PictureBoard", "CommandChangeControl_0", "CommandChangeControl_7"})
        EXPECT_TRUE(names.contains(name)) << name;

    for (QWidget* w : focusable) {
        SCOPED_TRACE(w->objectName().toStdString());
        backToTheConsole();
        w->setFocus(Qt::OtherFocusReason);
        // The key is sent only once the focus has arrived, so the test covers the focused control
        // and not merely the receiver of the event.
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == w; }));
        auto* box = qobject_cast<QLineEdit*>(w);
        // Only line edits have a text to compare; for other widgets the string stays empty and the
        // check is skipped.
        const QString before = box ? box->text() : QString();
        QTest::keyClick(w, Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return plotsShown(); }));
        if (box) {
            EXPECT_EQ(box->text(), before);
        }
        // Must be closed on each round, or the next control would find the window already shown
        // and pass without its key having worked.
        plots()->close();
        ASSERT_FALSE(plotsShown());
    }
    EXPECT_EQ(text("TextScaleImmage"), "100");
    EXPECT_EQ(text("TextReg"), "0");
}

TEST_F(PlotWindow, KeepsEveryHandledRecordWithItsValuesOpenOrNot) {
    choosePort();
    // Records before the window was ever opened are kept too.
    scanRecords({scanRecord({{5, 87}, {12, 0x12}, {11, 0x34}, {3, 0xFD}, {2, 0x80}})});
    // The first record came before this point, so finding it in the chart later shows that opening
    // the window brings in what the history already held.
    openPlots();
    window->console().operations().CommandSingleScanClick();
    ASSERT_TRUE(idle());
    comm->feed(scanRecord({{5, 40}}));
    ASSERT_TRUE(waitFor([&] { return window->history().size() == 2; }));
    const RecordHistory& h = window->history();
    EXPECT_EQ(h.sampleAt(0).squal, 87);
    // The shutter is a pair of bytes, entry 12 the high one and entry 11 the low one: 0x12 and
    // 0x34 give 0x1234.
    EXPECT_EQ(seriesValue(h.sampleAt(0), Series::Shutter), 0x1234);
    // Delta_X is a signed byte: 0xFD is 253, and 253 - 256 = -3.
    EXPECT_EQ(seriesValue(h.sampleAt(0), Series::DeltaX), -3);
    // Motion is plotted as 0 or 1, not as the whole byte: 0x80 has the top bit set and reads as 1.
    EXPECT_EQ(seriesValue(h.sampleAt(0), Series::Motion), 1);
    EXPECT_EQ(h.sampleAt(1).squal, 40) << "a single scan too";
    // Two records may carry the same time, so the order is checked as not decreasing rather than
    // strictly rising.
    EXPECT_LE(h.timeAt(0), h.timeAt(1));
    // Both in the chart's span, the newest at its right edge.
    const PlotColumns& columns = plots()->chart().columns();
    // The span includes its start and excludes its end, hence "at least" for the first record and
    // "less than" for the last.
    EXPECT_GE(h.timeAt(0), columns.startNs());
    EXPECT_LT(h.timeAt(1), columns.endNs());
    EXPECT_EQ(columns.range(Series::Squal)->lowest, 40);
    EXPECT_EQ(columns.range(Series::Squal)->highest, 87);
}

TEST_F(PlotWindow, ChoosesTheSeriesTheSpanAndPauses) {
    openPlots();
    StripChart& chart = plots()->chart();
    for (const SeriesInfo& info : kSeries)
        EXPECT_TRUE(chart.isShown(info.series)) << info.name;
    auto* shutter = plotControl<QCheckBox>("PlotShow_Shutter");
    ASSERT_NE(shutter, nullptr);
    EXPECT_EQ(shutter->text(), "Shutter");
    // QTest clicks the centre of a widget by default, and in a check box stretched wider than its
    // caption that point can miss the clickable part. Six pixels from the left lands on the box
    // itself.
    QTest::mouseClick(shutter, Qt::LeftButton, {}, QPoint(6, shutter->height() / 2));
    EXPECT_FALSE(chart.isShown(Series::Shutter));
    // A series that is switched off gives up its place in the chart, which shows as an empty
    // rectangle.
    EXPECT_TRUE(chart.plotRect(Series::Shutter).isEmpty());

    auto* span = plotControl<QComboBox>("PlotSpan");
    QStringList spans;
    for (int i = 0; i < span->count(); ++i)
        spans << span->itemText(i);
    EXPECT_EQ(spans, (QStringList{"10 s", "1 min", "10 min", "1 h"}));
    EXPECT_EQ(span->currentText(), "10 min");
    // Spans are in nanoseconds: 10 min is 600 s, or 600'000'000'000 ns, and the 10 s entry at
    // index 0 gives 10'000'000'000.
    EXPECT_EQ(chart.span(), 600'000'000'000);
    span->setCurrentIndex(0);
    EXPECT_EQ(chart.span(), 10'000'000'000);

    auto* pause = plotControl<QPushButton>("PlotPause");
    EXPECT_EQ(pause->text(), "Pause");
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(chart.paused());
    EXPECT_EQ(pause->text(), "Resume");
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_FALSE(chart.paused());
    EXPECT_EQ(pause->text(), "Pause");
}

TEST_F(PlotWindow, TheReadingUnderThePointerShowsBelowTheCharts) {
    choosePort();
    openPlots();
    scanRecords({scanRecord({{5, 123}})});
    StripChart& chart = plots()->chart();
    const QRect plot = chart.plotRect(Series::Squal);
    const std::int64_t t = window->history().timeAt(0);
    // Turns the record's time into a pixel column, with one column per pixel from the plot's left
    // edge. The division drops the remainder, so a record 25.5 columns after the start is looked
    // for at x = 25, the column it falls in.
    const int x = int((t - chart.columns().startNs()) / chart.columns().columnNs());
    const QPoint at(plot.left() + x, plot.center().y());
    // The move is built by hand and sent straight to the chart, with no button down, so the test
    // does not depend on where the platform's pointer is.
    QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    ASSERT_TRUE(waitFor([&] { return !chart.readout().isEmpty(); }));
    EXPECT_TRUE(chart.readout().startsWith("SQUAL = 123 at ")) << chart.readout().toStdString();
    EXPECT_TRUE(chart.readout().endsWith(clockText(t, true))) << chart.readout().toStdString();
    // The label repeats the chart's own readout, so the two texts must be equal.
    EXPECT_EQ(plotControl<QLabel>("PlotReadout")->text(), chart.readout());
}

TEST_F(PlotWindow, SaveCsvWritesTheRecordsOfTheSpanShown) {
    choosePort();
    std::vector<QByteArray> records;
    // Each record can be told from the others by its number. For n = 3 SQUAL is 3, the frame
    // period is 3 * 256 + 252 = 1020, and Delta_y is the byte 253, which reads as -3. For n = 0
    // the value 256 keeps only its low byte, 0.
    for (int n = 0; n < 40; ++n)
        records.push_back(scanRecord({{5, n}, {14, n}, {13, 255 - n}, {4, 256 - n}}));
    scanRecords(records);
    openPlots();
    nextFile = dir.filePath("registers.csv");
    QTest::mouseClick(plotControl<QPushButton>("PlotSaveCsv"), Qt::LeftButton);
    EXPECT_EQ(asked.takeLast(), "Save CSV:registers.csv");
    QFile saved(nextFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Splitting takes the line ends away, so they are added back for the comparisons below. The
    // file's last line end leaves one empty piece, which makes 1 + 40 + 1 = 42.
    const QList<QByteArray> lines = saved.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1 + 40 + 1) << "the header, a line a record, and the end";
    EXPECT_EQ(lines[0] + '\n', historyCsvHeader());
    const RecordHistory& h = window->history();
    for (int n = 0; n < 40; ++n) {
        QByteArray expected;
        appendHistoryCsvRow(expected, h.timeAt(n), h.sampleAt(n));
        ASSERT_EQ(lines[n + 1] + '\n', expected) << n;
        // SQUAL, the frame period from its pair, Delta_y signed.
        const QList<QByteArray> fields = lines[n + 1].split(',');
        // Asserted before the fields are indexed, as a short row would otherwise be read past its
        // end.
        ASSERT_EQ(fields.size(), 9);
        EXPECT_EQ(fields[1].toInt(), n);
        EXPECT_EQ(fields[5].toInt(), n * 256 + 255 - n);
        EXPECT_EQ(fields[7].toInt(), n == 0 ? 0 : -n);
    }
    EXPECT_TRUE(lines.last().isEmpty());

    // A span that holds only some of them holds those alone.
    const QString part = dir.filePath("part.csv");
    // Saves by explicit times and without the dialog; the end time itself is excluded.
    ASSERT_TRUE(plots()->saveCsv(part, h.timeAt(10), h.timeAt(20)));
    QFile partFile(part);
    ASSERT_TRUE(partFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> partLines = partFile.readAll().split('\n');
    // lowerBound() gives the index of the first record at or after a time, so the difference
    // counts the records in the span. With distinct times that is 20 - 10 = 10. It is worked out
    // rather than written down because records may share a time.
    const std::int64_t inSpan = h.lowerBound(h.timeAt(20)) - h.lowerBound(h.timeAt(10));
    EXPECT_EQ(partLines.size(), 1 + inSpan + 1);
    EXPECT_TRUE(shownMessageBoxes().isEmpty());
}

TEST_F(PlotWindow, SaveImageWritesTheWindowsPicture) {
    choosePort();
    scanRecords({scanRecord({{5, 10}}), scanRecord({{5, 250}})});
    openPlots();
    nextFile = dir.filePath("registers.png");
    // The reference picture is taken before the click. Both pictures are brought to RGB32, as a
    // PNG may load in another pixel format and the comparison is about the colours.
    const QImage shown = plots()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::mouseClick(plotControl<QPushButton>("PlotSaveImage"), Qt::LeftButton);
    EXPECT_EQ(asked.takeLast(), "Save Image:registers.png");
    const QImage saved(nextFile, "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_TRUE(samePicture(saved.convertToFormat(QImage::Format_RGB32), shown));
}

TEST_F(PlotWindow, AFailedSaveShowsTheConsolesBoxAndLeavesNothing) {
    openPlots();
    for (const char* button : {"PlotSaveCsv", "PlotSaveImage"}) {
        SCOPED_TRACE(button);
        // The folder "gone" is never created, so the file cannot be opened for writing and both
        // buttons take the failure path.
        nextFile = dir.filePath("gone/registers.file");
        QTest::mouseClick(plotControl<QPushButton>(button), Qt::LeftButton);
        ASSERT_TRUE(waitFor([] { return !shownMessageBoxes().isEmpty(); }));
        QMessageBox* box = shownMessageBoxes().first();
        EXPECT_EQ(box->windowTitle(), "Attention!");
        EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(nextFile)));
        EXPECT_FALSE(box->informativeText().isEmpty());
        box->close();
        // Waits until the box has gone, so that the next button's box is the first one found.
        ASSERT_TRUE(waitFor([] { return shownMessageBoxes().isEmpty(); }));
        EXPECT_EQ(filesHere(), QStringList());
    }
}

TEST_F(PlotWindow, ClosingItChangesNothingInTheMainWindow) {
    choosePort();
    scanRecords({scanRecord({{3, 1}, {5, 9}})});
    const QImage before = window->grab().toImage();
    const QString report = text("TextData");
    openPlots();
    // Differs from the first record in SQUAL alone, 8 for 9, so the report may change in that one
    // line. Its Delta_X of 1 brings the track from 1 to 2.
    scanRecords({scanRecord({{3, 1}, {5, 8}})});
    plots()->close();
    backToTheConsole();
    EXPECT_FALSE(plotsShown());
    EXPECT_EQ(window->history().size(), 2) << "closing keeps the history";
    // The same report but for SQUAL, and the track moved on by one.
    EXPECT_EQ(text("TextData"), QString(report).replace("=   9\r\n", "=   8\r\n"));
    EXPECT_EQ(console().track().PosX(), 2);
    // Repeats the first record's values, so the report and the window's picture can be compared
    // with those kept from before the plots were opened.
    scanRecords({scanRecord({{3, 1}, {5, 9}})});
    EXPECT_EQ(text("TextData"), report);
    EXPECT_EQ(window->grab().toImage(), before) << "the window looks as it did";
    // Opened again, it shows what came while it was closed.
    openPlots();
    EXPECT_EQ(plots()->chart().columns().range(Series::Squal)->lowest, 8);
}

TEST_F(PlotWindow, ResetAndANewScanKeepTheHistoryAndItsTimeAxis) {
    choosePort();
    openPlots();
    scanRecords({scanRecord({{5, 1}}), scanRecord({{5, 2}})});
    QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
    click("CommandResetBoard");
    EXPECT_EQ(window->history().size(), 2) << "Reset clears the track, not the history";
    click("CommandScanOff");
    ASSERT_TRUE(idle());
    // scanRecords() starts a scan only when none is running, so this must hold for the next call
    // to begin a new one.
    ASSERT_FALSE(console().state().ScanContinuous);
    // Leaves a gap that can be measured: 30 ms is the 30'000'000 ns by which the third record's
    // time must exceed the second's. A time axis restarted by the new scan would fail that check.
    settle(30);
    scanRecords({scanRecord({{5, 3}})});
    const RecordHistory& h = window->history();
    ASSERT_EQ(h.size(), 3);
    EXPECT_GE(h.timeAt(2), h.timeAt(1) + 30'000'000) << "the time axis goes on";
    EXPECT_EQ(plots()->chart().columns().range(Series::Squal)->lowest, 1);
    EXPECT_EQ(plots()->chart().columns().range(Series::Squal)->highest, 3);
}

TEST_F(PlotWindow, ALostPortEndsOnlyTheIncomingData) {
    choosePort();
    openPlots();
    scanRecords({scanRecord({{5, 50}})});
    comm->vanish();
    // The loss is noticed some time after vanish(), so the checks wait until the port reports
    // itself closed.
    ASSERT_TRUE(waitFor([&] { return !comm->isopen(); }));
    EXPECT_TRUE(plotsShown());
    EXPECT_EQ(window->history().size(), 1);
    EXPECT_EQ(plots()->chart().columns().range(Series::Squal)->lowest, 50);
    // The port comes back: records go on into the same history.
    choosePort();
    scanRecords({scanRecord({{5, 60}})});
    EXPECT_EQ(window->history().size(), 2);
    EXPECT_EQ(plots()->chart().columns().range(Series::Squal)->highest, 60);
}

TEST_F(PlotWindow, ClosingTheConsoleClosesItAndEndsTheProgram) {
    openPlots();
    // The program's own loop, as main() runs it: it ends when the console's
    // window closes, or the test gives up.
    bool ended = true;
    // The close has to happen inside the event loop, because Qt ends the program after the last
    // window closes only while exec() is running. A timer of 0 ms fires as soon as the loop turns.
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, window.get(), [&] { window->close(); });
    // Should the loop go on after the close, this ends it after 5 s and clears the flag, so a
    // failure is reported instead of a hang.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, qApp, [&] {
        ended = false;
        QCoreApplication::quit();
    });
    close.start(0);
    limit.start(5000);
    QApplication::exec();
    EXPECT_TRUE(ended) << "the plots alone never keep the program running";
    EXPECT_FALSE(plotsShown());
}

} // namespace
