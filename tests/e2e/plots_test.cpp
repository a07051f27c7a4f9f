// The registers over time on a real X server: records with known values from
// a scripted peer at the board's end of the line appear in the plot window's
// strips where their times and values put them, as the screen shows them;
// the pointer reads them back; the window opens with the key from every
// control, as the X server delivers the key.
#include "tests/e2e/consolewindow.h"
#include "tests/support/ptypeer.h"
#include "tests/support/wirebytes.h"
#include "ui/registerplots.h"
#include "widgets/stripchart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QThread>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Keys and pointer as the X server delivers them to whichever window has
// its focus (XTEST), not as events made inside the program.
bool xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start("xdotool", arguments);
    return tool.waitForFinished(5000) && tool.exitCode() == 0;
}

class Plots : public ::testing::TestWithParam<LineKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.isValid());
        ASSERT_TRUE(line.isValid());
        ASSERT_TRUE(console.choose(0));
    }
    Veltrane& window() { return *console.window; }
    RegisterPlots* plots() { return window().registerPlots(); }
    bool plotsShown() { return plots() && plots()->isVisible(); }
    void activateConsole() {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    void openWithTheKey() {
        activateConsole();
        ASSERT_TRUE(xdotool({"key", "ctrl+r"}));
        ASSERT_TRUE(waitFor([&] { return plotsShown(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(plots()));
    }
    // Records the board sends while scanning, `gapMs` apart, each a write of
    // its own; waits until the console has kept them all.
    void send(const std::vector<QByteArray>& records, int gapMs) {
        const std::int64_t before = window().history().size();
        for (const QByteArray& record : records) {
            peer.write(record);
            settle(gapMs);
        }
        ASSERT_TRUE(waitFor(
            [&] { return window().history().size() == before + std::int64_t(records.size()); }));
    }
    // The plot window as the X server shows it.
    QImage screen() {
        settle(100); // the repaint reaches the X server
        return plots()
            ->screen()
            ->grabWindow(plots()->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Whether pixel column x of the series' strip shows its trace at `row`
    // (0 the top row).
    bool traced(const QImage& shown, Series series, int x, int row) {
        StripChart& chart = plots()->chart();
        const QRect plot = chart.plotRect(series);
        const QPoint at = chart.mapTo(plots(), plot.topLeft()) + QPoint(x, row);
        return shown.pixel(at) == StripChart::traceColour(series).rgb();
    }
    int columnOfRecord(std::int64_t index) {
        const PlotColumns& columns = plots()->chart().columns();
        return int(columns.columnOf(window().history().timeAt(index)) -
                   (columns.lastColumn() - columns.width() + 1));
    }

    PtyPeer peer;
    BoardLine line{GetParam(), {peer.device()}};
    ConsoleWindow console{line.devices()};
};

TEST_P(Plots, RecordsWithKnownValuesShowWhereTheirTimesAndValuesPutThem) {
    openWithTheKey();
    activateConsole();
    EXPECT_FALSE(plots()->geometry().intersects(window().frameGeometry()))
        << "beside the console's window, not over it";
    // Ten seconds; SQUAL and the shutter only.
    plots()->findChild<QComboBox*>("PlotSpan")->setCurrentIndex(0);
    for (const SeriesInfo& info : kSeries)
        if (info.series != Series::Squal && info.series != Series::Shutter)
            plots()
                ->findChild<QCheckBox*>(
                    QStringLiteral("PlotShow_%1")
                        .arg(QLatin1String(info.name.data(), qsizetype(info.name.size()))))
                ->setChecked(false);

    console.click("CommandScanOn");
    ASSERT_TRUE(peer.readExactly(4).endsWith(bytes({0x31, 0x36})));
    // SQUAL 50 then 200; the shutter 0x01F4 (500) then 0x05DC (1500): each
    // strip's axis runs from the one to the other.
    std::vector<QByteArray> records;
    for (int n = 0; n < 40; ++n)
        records.push_back(n < 20 ? scanRecord({{5, 50}, {12, 0x01}, {11, 0xF4}})
                                 : scanRecord({{5, 200}, {12, 0x05}, {11, 0xDC}}));
    send(records, 25);
    StripChart& chart = plots()->chart();
    ASSERT_EQ(chart.axis(Series::Squal), (ValueAxis{50, 200, 50}));
    ASSERT_EQ(chart.axis(Series::Shutter), (ValueAxis{500, 1500, 500}));

    const QImage shown = screen();
    const int squalBottom = chart.plotRect(Series::Squal).height() - 1;
    const int shutterBottom = chart.plotRect(Series::Shutter).height() - 1;
    for (std::int64_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        const int x = columnOfRecord(i);
        ASSERT_GE(x, 0);
        const bool high = i >= 20;
        EXPECT_TRUE(traced(shown, Series::Squal, x, high ? 0 : squalBottom));
        EXPECT_TRUE(traced(shown, Series::Shutter, x, high ? 0 : shutterBottom));
    }
    // Nothing to the right of the newest record.
    const int newest = columnOfRecord(39);
    for (int x = newest + 1; x < chart.columns().width(); x += 7)
        for (const int row : {0, squalBottom / 2, squalBottom})
            EXPECT_FALSE(traced(shown, Series::Squal, x, row)) << x << "," << row;
    // The records came 25 ms apart, and are drawn apart: the twenty of each
    // value spread over about half a second, not piled into one column.
    EXPECT_GT(newest - columnOfRecord(0), 500 / (chart.columns().columnNs() / 1'000'000) / 2);

    // The pointer over the newest record reads it back.
    const QRect plot = chart.plotRect(Series::Squal);
    const QPoint over = chart.mapTo(plots(), plot.topLeft() + QPoint(newest, plot.height() / 2));
    ASSERT_TRUE(xdotool({"mousemove", "--window", QString::number(plots()->winId()),
                         QString::number(over.x()), QString::number(over.y())}));
    ASSERT_TRUE(waitFor([&] { return !chart.readout().isEmpty(); }));
    EXPECT_TRUE(chart.readout().startsWith("SQUAL = 200 at ")) << chart.readout().toStdString();
    EXPECT_EQ(plots()->findChild<QLabel*>("PlotReadout")->text(), chart.readout());
}

TEST_P(Plots, TheKeyOpensTheWindowFromEveryControl) {
    console.click("CheckDetail");
    console.click("CheckTrack");
    QList<QWidget*> focusable;
    for (QWidget* w : window().findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(&window()) && w->isEnabled() &&
            !w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            focusable << w;
    ASSERT_GE(focusable.size(), 20);
    for (QWidget* w : focusable) {
        SCOPED_TRACE(w->objectName().toStdString());
        activateConsole();
        w->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == w; }));
        ASSERT_TRUE(xdotool({"key", "ctrl+r"}));
        ASSERT_TRUE(waitFor([&] { return plotsShown(); }));
        plots()->close();
    }
    EXPECT_EQ(console.text("TextScaleImmage"), "100") << "no box took the key";
    EXPECT_EQ(console.text("TextReg"), "0");
    EXPECT_EQ(console.text("TextBuff"), "0");
}

INSTANTIATE_TEST_SUITE_P(Lines, Plots, everyLine(), LineParamName());

} // namespace
