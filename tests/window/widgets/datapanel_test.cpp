#include "encoder/encoderstream.h"
#include "encoder/lineend.h"
#include "tests/unit/encoder/textprinter.h"
#include "widgets/datapanel.h"

#include "tests/support/wait.h"
#include "tests/window/widgets/paneltexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <optional>
#include <ranges>
#include <vector>

namespace veltrane {
namespace {

using test::consoleFont;
using test::likeThePanel;
using test::lines;
using test::onScreen;
using test::report;

QString everyCharacter() {
    QString s;
    for (int c = 0; c < 256; ++c)
        s += QChar(c);
    return s;
}

// The text of the line shown at the top of the view.
QString topLine(DataPanel& panel) {
    return panel.line(panel.lineAt(QPoint(2, 6)));
}

// The text of the lowest line in view.
QString bottomLine(DataPanel& panel) {
    for (int y = panel.viewport()->height() - 1; y > 0; --y)
        if (const int line = panel.lineAt(QPoint(2, y)); line >= 0)
            return panel.line(line);
    return {};
}

// The middle of line `index` (0 at the top) as the view shows it, at x.
QPoint onLine(DataPanel& panel, int index, int x = 2);

// Where a place in the text falls in the panel: a line and a character in
// it. A place inside a line end counts as the start of the next line.
DataPanel::Position positionOf(const QString& text, qsizetype index) {
    const std::vector<LineSpan> spans = splitLines(text);
    for (size_t i = 0; i < spans.size(); ++i)
        if (index <= spans[i].start + spans[i].length)
            return {int(i), int(std::max<qsizetype>(0, index - spans[i].start))};
    return {int(spans.size()), 0};
}

// What a panel in the same font and of the same size shows when it is given
// `panel`'s text, selection and scroll bar's place and painted afresh.
QImage paintedAfresh(const DataPanel& panel) {
    DataPanel fresh;
    fresh.setFont(panel.font());
    fresh.resize(panel.size());
    fresh.replace(panel.text());
    fresh.select(panel.content().anchor(), panel.content().cursor());
    fresh.verticalScrollBar()->setValue(panel.verticalScrollBar()->value());
    fresh.show();
    if (!QTest::qWaitForWindowExposed(&fresh)) {
        ADD_FAILURE() << "the fresh panel was never shown";
        return {};
    }
    return onScreen(*fresh.viewport());
}

// Collects the regions a widget paints.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

// Of each line in view, top first, the part of its middle pixel row that
// `painted` covers: empty where the line was not painted.
std::vector<QRect> paintedRows(DataPanel& panel, const QRegion& painted) {
    std::vector<QRect> rows;
    for (int i = 0; i < panel.lineCount(); ++i) {
        const QPoint middle = onLine(panel, i);
        if (!panel.viewport()->rect().contains(middle))
            break;
        rows.push_back(
            (painted & QRect(0, middle.y(), panel.viewport()->width(), 1)).boundingRect());
    }
    return rows;
}

// A report is compared with the one shown once the turn of the loop it
// came in is over, and the lines that changed are painted in the next.
void letItPaint() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A widget that paints every pixel of its own, as the track graph does,
// without telling Qt it is opaque.
class PaintedCover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkCyan); }
};

// Qt's warnings during a test: a cursor set out of range or a document the
// widget refuses shows up here long before it shows up as wrong text.
QStringList& qtWarnings() {
    static QStringList warnings;
    return warnings;
}

void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        qtWarnings().append(message);
}

class DataPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtWarnings().clear();
        previousHandler_ = qInstallMessageHandler(collectWarning);
        panel.resize(369, 273);
    }

    void TearDown() override {
        qInstallMessageHandler(previousHandler_);
        EXPECT_TRUE(qtWarnings().isEmpty()) << qtWarnings().join('\n').toStdString();
    }

    void showPanel() {
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }

    DataPanel panel;

private:
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(DataPanelTest, SixPollsReadBackFromThePanel) {
    struct Poll {
        const char* read;
        const char* panel;
    };
    const std::vector<Poll> polls = {
        {"A\nB\nC", "B\nA\n"},
        {"D\nE", "CD\nB\nA\n"},
        {"F", "CD\nB\nA\n"},
        {"\n", "EF\nCD\nB\nA\n"},
        {"G\n\nH\n", "H\n\nG\nEF\nCD\nB\nA\n"},
        {"T1\r\nT2\r\n", "T2\r\nT1\r\nH\n\nG\nEF\nCD\nB\nA\n"},
    };
    EncoderStream stream;
    int poll = 0;
    for (const Poll& p : polls) {
        SCOPED_TRACE(testing::Message() << "poll " << ++poll);
        panel.prepend(stream.take(QString::fromLatin1(p.read)));
        EXPECT_EQ(panel.text(), QString::fromLatin1(p.panel));
    }
    EXPECT_EQ(panel.lineCount(), 9);
}

TEST_F(DataPanelTest, TextComesBackExactly) {
    struct Case {
        const char* name;
        QString text;
    };
    const std::vector<Case> cases = {
        {"nothing", ""},
        {"scan report with CR LF", report()},
        {"line feeds only", "one\ntwo\n\nfour\n"},
        {"carriage return inside a line", "left\rright\nnext\n"},
        {"lone carriage return at the end", "a\nb\r"},
        {"CR CR LF and LF CR", "x\r\r\ny\n\rz\n"},
        {"no final line end", "first\nlast"},
        {"only line ends", "\n\r\n\r\n\n"},
        {"every byte value", everyCharacter() + "\n" + everyCharacter()},
        {"the widget's own break characters",
         QString("p") + QChar(0x2029) + "q" + QChar(0xFDD0) + QChar(0x2028) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.replace(c.text);
        EXPECT_EQ(panel.text(), c.text) << "replaced";

        panel.clear();
        panel.prepend(c.text);
        EXPECT_EQ(panel.text(), c.text) << "put in front of an empty panel";

        panel.replace(report());
        panel.prepend(c.text);
        EXPECT_EQ(panel.text(), c.text + report()) << "put in front of a report";
    }
}

TEST_F(DataPanelTest, ReportReplacesEncoderLinesAndLaterLinesGoInFront) {
    EncoderStream stream;
    panel.prepend(stream.take("enc 1\nenc 2\nhalf"));
    ASSERT_EQ(panel.text(), "enc 2\nenc 1\n");

    panel.replace(report());
    EXPECT_EQ(panel.text(), report());
    EXPECT_EQ(panel.lineCount(), 15);

    // Encoder Off and On between: the unfinished line carries over.
    panel.prepend(stream.take(" done\nenc 3\n"));
    EXPECT_EQ(panel.text(), "enc 3\nhalf done\n" + report());

    panel.replace(report());
    EXPECT_EQ(panel.text(), report()) << "a second report replaces the first";
}

TEST_F(DataPanelTest, ClearEmptiesAndLaterLinesStartAfresh) {
    panel.replace(lines(500, "old"));
    panel.clear();
    EXPECT_EQ(panel.text(), "");
    EXPECT_EQ(panel.lineCount(), 0);
    panel.prepend("new\n");
    EXPECT_EQ(panel.text(), "new\n");
    EXPECT_EQ(panel.lineCount(), 1);
}

TEST_F(DataPanelTest, NewestLineInFrontDropsTheOldestAtTheBottom) {
    constexpr int kMax = DataPanel::kMaxLines;
    panel.replace(lines(kMax, "line", "\r\n"));
    ASSERT_EQ(panel.lineCount(), kMax);

    panel.prepend("newest\n");
    EXPECT_EQ(panel.lineCount(), kMax);
    // "line 0" was the oldest; "line 1" is now at the bottom and keeps its CR LF.
    QString expected = "newest\n" + lines(kMax, "line", "\r\n");
    expected.chop(QString("line 0\r\n").size());
    EXPECT_EQ(panel.text(), expected);
    EXPECT_EQ(panel.line(0), "newest");
}

TEST_F(DataPanelTest, OneBlockLongerThanTheBoundKeepsItsNewestLines) {
    constexpr int kMax = DataPanel::kMaxLines;
    panel.replace(report());
    panel.prepend(lines(kMax + 300, "burst"));
    EXPECT_EQ(panel.lineCount(), kMax);
    QString expected = lines(kMax + 300, "burst");
    expected.chop(lines(300, "burst").size());
    EXPECT_EQ(panel.text(), expected);
}

TEST_F(DataPanelTest, ViewAtTheTopShowsTheNewestLine) {
    showPanel();
    panel.replace(lines(300, "old"));
    QApplication::processEvents();
    ASSERT_EQ(topLine(panel), "old 299");

    panel.prepend(lines(5, "new"));
    QApplication::processEvents();
    EXPECT_EQ(panel.verticalScrollBar()->value(), 0);
    EXPECT_EQ(topLine(panel), "new 4");
}

// With the view at the top, what was shown moves down on the screen and only
// the new lines are painted; the screen then shows what a panel painted
// afresh with the same text shows. In a proportional font a line may draw
// outside its rows (an accent on a capital stands above the row), so the
// line below the new ones and the margin above the text are painted too.
TEST_F(DataPanelTest, ViewAtTheTopPaintsOnlyTheNewLinesAndLooksAsIfPaintedAfresh) {
    showPanel();
    panel.replace(lines(300, "old", "\r\n"));
    QApplication::processEvents();
    const int lineHeight = panel.fontMetrics().lineSpacing();
    const int textMargin = 4; // a plain text widget's, above the text

    struct Poll {
        const char* name;
        QString block;
        int newLines; // as laid out, wrapped lines counted
    };
    const std::vector<Poll> polls = {
        {"five lines", lines(5, "new"), 5},
        {"CR LF and a lone CR", QString("crlf\r\nlone\rcr\n"), 3},
        {"an empty line", QString("\n"), 1},
        {"a line that wraps", QString(150, QChar('w')) + '\n', -1},
        {"accented capitals", QStringLiteral("\u00c9T\u00c9 \u00c0 \u00d3\u00d4\n"), 1},
        {"a line above them", lines(1, "new"), 1},
    };
    for (const Poll& poll : polls) {
        SCOPED_TRACE(poll.name);
        PaintSpy spy(panel.viewport());
        panel.prepend(poll.block);
        QApplication::processEvents();
        EXPECT_EQ(panel.verticalScrollBar()->value(), 0);
        if (poll.newLines > 0)
            EXPECT_LE(spy.painted.boundingRect().height(),
                      textMargin + (poll.newLines + 1) * lineHeight)
                << "painted " << spy.painted.boundingRect().height() << " px of "
                << panel.viewport()->height();
        else
            EXPECT_LT(spy.painted.boundingRect().height(), panel.viewport()->height() / 2);

        EXPECT_EQ(onScreen(*panel.viewport()), paintedAfresh(panel));
    }
}

// In the console's font the board's lines draw inside their rows: a poll at
// the top paints the new lines' rows and nothing else, also next to lines
// that reach out of theirs; and of those rows only as far as the longest
// line shown before or after draws, the view right of it staying the
// background it was.
TEST_F(DataPanelTest, BoardLinesInTheConsoleFontPaintOnlyTheirOwnRows) {
    panel.setFont(consoleFont());
    showPanel();
    panel.replace(lines(300, "ENC 000000 X=+000000 Y=+000000", "\r\n"));
    QApplication::processEvents();
    // A row's height, as a plain text widget lays it out.
    QTextLayout row(QStringLiteral("ENC"), panel.font());
    row.beginLayout();
    row.createLine().setLineWidth(panel.width());
    row.endLayout();
    const int lineHeight = int(row.lineAt(0).height());
    const qreal cell = QFontMetricsF(panel.font()).horizontalAdvance(QLatin1Char('0'));
    const int textMargin = 4;
    struct Poll {
        const char* name;
        QString block;
        int paintedRows; // -1: more than the new lines
        int longestShown; // in characters, before or after; 0: one is not plain
    };
    const QString board = QStringLiteral("ENC 000123 X=+000042 Y=-000017");
    const std::vector<Poll> polls = {
        {"five board lines", lines(5, board, "\r\n"), 5, 34},
        {"every printable character, on two lines",
         everyCharacter().mid(0x20, 48) + "\r\n" + everyCharacter().mid(0x50, 47) + "\r\n", 2, 48},
        {"a board line above the longer ones", lines(1, board, "\r\n"), 1, 48},
        {"accented capitals", QStringLiteral("\u00c9T\u00c9 \u00c0\r\n"), -1, 0},
        {"a board line above them", lines(1, "ENC 000124 X=+000043 Y=-000018", "\r\n"), -1, 0},
        {"a board line above that", lines(1, "ENC 000125 X=+000044 Y=-000019", "\r\n"), 1, 0},
        {"board lines that push all those out of view", lines(20, board, "\r\n"), 20, 0},
        {"a board line with board lines below", lines(1, board, "\r\n"), 1, 33},
    };
    for (const Poll& poll : polls) {
        SCOPED_TRACE(poll.name);
        PaintSpy spy(panel.viewport());
        panel.prepend(poll.block);
        QApplication::processEvents();
        const int painted = spy.painted.boundingRect().height();
        if (poll.paintedRows >= 0)
            EXPECT_EQ(painted, poll.paintedRows * lineHeight);
        else
            EXPECT_GT(painted, lineHeight);
        const int right = spy.painted.boundingRect().right() + 1;
        if (poll.longestShown > 0)
            EXPECT_LE(right, std::ceil(textMargin + (poll.longestShown + 2) * cell) + 1);
        else
            EXPECT_EQ(right, panel.viewport()->width());

        EXPECT_EQ(onScreen(*panel.viewport()), paintedAfresh(panel));
    }
}

// While scanning, each record's report replaces the one before: only the
// lines whose characters changed are painted again, of a plain line only
// the characters from the first that changed on (a value, a few cells of
// the row), and the screen shows what a panel painted afresh shows. From a
// line that changes its height or may draw outside its rows, everything
// below it is painted; a view with a selection or scrolled down is painted
// whole.
TEST_F(DataPanelTest, AReportReplacingAReportPaintsOnlyTheLinesThatChanged) {
    panel.setFont(consoleFont());
    showPanel();
    const QStringList base = report().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    auto changed = [&](std::vector<std::pair<int, QString>> lines) {
        QStringList text = base;
        for (auto& [index, line] : lines)
            text[index] = line;
        return text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    };
    struct Case {
        const char* name;
        QString text;
        std::function<void()> before; // after the first report is shown
        std::vector<int> painted;     // the lines in view painted again; {-1}: all of them
        int cells = 0;                // the widest a line is painted, in cells; 0: any
    };
    const std::vector<int> all{-1};
    const std::vector<Case> cases = {
        {"the same report", report(), {}, {}},
        {"two values",
         changed(
             {{3, "Register_3     3  - (R)   =   52"}, {11, "Register_11     11  - (R)   =   0"}}),
         {},
         {3, 11},
         9},
        {"a value a digit longer",
         changed({{5, "Register_5     5  - (R)   =   1855"}}),
         {},
         {5},
         9},
        {"a line more", report() + QStringLiteral("More\r\n"), {}, {15}},
        {"a line that wraps",
         changed({{4, QString(120, QChar('w'))}}),
         {},
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"an accented capital",
         changed({{6, QStringLiteral("\u00c9T\u00c9")}}),
         {},
         {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"a line less",
         changed({}).section(QStringLiteral("\r\n"), 0, 13) + QStringLiteral("\r\n"),
         {},
         {}},
        {"with a selection", report(),
         [&] {
             panel.select({2, 0}, {3, 4});
         },
         all},
        {"scrolled down", report(),
         [&] {
             panel.replace(report() + lines(40, "more", "\r\n"));
             QApplication::processEvents();
             panel.verticalScrollBar()->setValue(2);
         },
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.replace(report());
        if (c.before)
            c.before();
        letItPaint();
        PaintSpy spy(panel.viewport());
        panel.replace(c.text);
        letItPaint();
        // The value's cells: a few of the row's, the digits at the right
        // of the label.
        const qreal cell = QFontMetricsF(panel.font()).horizontalAdvance(QChar('0'));
        std::vector<int> painted;
        const std::vector<QRect> rows = paintedRows(panel, spy.painted);
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[size_t(i)].isEmpty())
                continue;
            painted.push_back(i);
            if (c.cells > 0) {
                EXPECT_LE(rows[size_t(i)].width(), c.cells * cell) << "line " << i;
            }
        }
        if (c.painted == all)
            EXPECT_EQ(spy.painted, QRegion(panel.viewport()->rect()));
        else
            EXPECT_EQ(painted, c.painted);
        EXPECT_EQ(onScreen(*panel.viewport()), paintedAfresh(panel));
    }
}

// The records of one read are handled in one turn of the event loop, each
// report replacing the one before: the lines are compared once the turn is
// over, with what the screen showed before the first, so a value that
// changed and came back is not painted at all. Whatever else happens to
// the panel in the same turn, the screen then shows what a panel painted
// afresh shows.
TEST_F(DataPanelTest, ReportsOfOneTurnAreComparedWithWhatTheScreenShowed) {
    panel.setFont(consoleFont());
    showPanel();
    const QStringList base = report().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    auto with = [&](int index, const QString& line) {
        QStringList text = base;
        text[index] = line;
        return text.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    };
    const QString line3 = with(3, "Register_3     3  - (R)   =   52");
    const QString line5 = with(5, "Register_5     5  - (R)   =   86");
    struct Case {
        const char* name;
        std::function<void()> turn;
        std::optional<std::vector<int>> painted; // the lines painted again, where checked
    };
    const std::vector<Case> cases = {
        {"a value that changed and came back",
         [&] {
             panel.replace(line3);
             panel.replace(report());
             panel.replace(line5);
         },
         std::vector<int>{5}},
        {"three reports, the last as the first",
         [&] {
             panel.replace(line3);
             panel.replace(line5);
             panel.replace(report());
         },
         std::vector<int>{}},
        {"lines in front after a report",
         [&] {
             panel.replace(line3);
             panel.prepend(QStringLiteral("ENC 000001 X=+000001 Y=+000002\r\n"));
         },
         std::nullopt},
        {"lines in front after a report, the new first line the old",
         [&] {
             // The screen's lines move down under the new one: the first
             // line, changed, must be marked before they move.
             panel.replace(with(0, base[1]));
             panel.prepend(base[0] + QStringLiteral("\r\n"));
         },
         std::nullopt},
        {"a selection after a report",
         [&] {
             panel.replace(line3);
             panel.select({1, 0}, {2, 3});
         },
         std::nullopt},
        {"a report after a selection",
         [&] {
             panel.select({1, 0}, {2, 3});
             panel.replace(line3);
         },
         std::nullopt},
        {"scrolled down after a report",
         [&] {
             panel.replace(line3 + lines(40, "more", "\r\n"));
             panel.verticalScrollBar()->setValue(3);
         },
         std::nullopt},
        {"emptied after a report",
         [&] {
             panel.replace(line3);
             panel.clear();
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.replace(report());
        letItPaint();
        PaintSpy spy(panel.viewport());
        c.turn();
        letItPaint();
        if (c.painted) {
            std::vector<int> painted;
            const std::vector<QRect> rows = paintedRows(panel, spy.painted);
            for (int i = 0; i < int(rows.size()); ++i)
                if (!rows[size_t(i)].isEmpty())
                    painted.push_back(i);
            EXPECT_EQ(painted, *c.painted);
        }
        EXPECT_EQ(onScreen(*panel.viewport()), paintedAfresh(panel));
    }
}

// The panel lays its lines out its own way (no shaping in a fixed-pitch
// font, only the new lines painted, the plain lines of a paint drawn
// together in one glyph run), but shows each line
// exactly as a plain text widget with the same font does: the board's Latin
// text, digits, punctuation and Latin-1 letters, pairs of letters that a
// proportional font kerns, lines that wrap, in the console's monospace and
// in the default font. Both as the lines came in and as a new text shows
// them, where lines that are laid out stand between plain ones.
TEST_F(DataPanelTest, ShowsItsTextAsAPlainTextWidgetDoes) {
    const QFont console = consoleFont();
    const QString latin1 =
        QStringLiteral("caf\u00e9 \u00c5ngstr\u00f6m \u00b5m \u00bd fi ff ffi -> <= != ``\n"
                       "AVATAR To Wa Yo LT Av y. r,\n");
    const QString text = lines(40, "LINE 0000 abcdefghijklmnopqr") + latin1 +
                         QString(150, QChar('w')) + "\n" + lines(30, "x,y = (12, -34); ok");
    for (const QFont& font : {console, QApplication::font()}) {
        SCOPED_TRACE(font.family().toStdString());
        DataPanel shown;
        shown.setFont(font);
        shown.resize(369, 273);
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        // Filled as an encoder run fills it: a poll at a time, painted between.
        const QStringList polls = text.split('\n', Qt::SkipEmptyParts);
        for (const QString& line : polls) {
            shown.prepend(line + '\n');
            QApplication::processEvents();
        }

        QPlainTextEdit plain;
        plain.setFont(font);
        likeThePanel(plain);
        plain.resize(shown.size());
        QStringList reversed = polls;
        std::reverse(reversed.begin(), reversed.end());
        plain.setPlainText(reversed.join('\n') + '\n');
        plain.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));

        ASSERT_EQ(shown.text(), plain.toPlainText());
        EXPECT_EQ(onScreen(*shown.viewport()), onScreen(*plain.viewport()));

        const QString mixed = lines(6, "x,y = (12, -34); ok") + QString(150, QChar('w')) + "\n" +
                              latin1 + lines(20, "LINE 0000 abcdefghijklmnopqr");
        shown.replace(mixed);
        plain.setPlainText(mixed);
        ASSERT_EQ(shown.text(), plain.toPlainText());
        EXPECT_EQ(onScreen(*shown.viewport()), onScreen(*plain.viewport()));
    }
}

// The panel's background is whatever a plain text widget with the same
// palette shows, whether the panel fills it itself (one opaque colour) or Qt
// does (a translucent colour over the window behind, a texture).
TEST_F(DataPanelTest, BackgroundLooksAsAPlainTextWidgetsDoes) {
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(40, 90, 160));
    for (int i = 0; i < 8; ++i)
        tile.setPixelColor(i, i, QColor(250, 220, 60));
    const struct {
        const char* name;
        std::optional<QBrush> base;
    } cases[] = {
        {"the style's own", std::nullopt},
        {"an opaque colour", QBrush(QColor(30, 30, 60))},
        {"a translucent colour", QBrush(QColor(0, 200, 0, 90))},
        {"a texture", QBrush(tile)},
    };
    const QString text = lines(30, "LINE 0000 abcdefghijklmnopqr");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each in a window of a colour of its own, which shows through a
        // translucent background.
        const auto putInWindow = [&c](QWidget& holder, QWidget& inside) {
            QPalette palette = holder.palette();
            palette.setColor(QPalette::Window, QColor(200, 40, 40));
            holder.setPalette(palette);
            holder.setAutoFillBackground(true);
            holder.resize(389, 293);
            inside.setGeometry(10, 10, 369, 273);
            if (c.base) {
                QPalette own = inside.palette();
                own.setBrush(QPalette::Base, *c.base);
                inside.setPalette(own);
            }
            inside.setFont(consoleFont());
            holder.show();
            return QTest::qWaitForWindowExposed(&holder);
        };
        QWidget shownHolder;
        DataPanel shown(&shownHolder);
        ASSERT_TRUE(putInWindow(shownHolder, shown));
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts) | std::views::reverse) {
            shown.prepend(line + '\n');
            QApplication::processEvents();
        }

        QWidget plainHolder;
        QPlainTextEdit plain(&plainHolder);
        likeThePanel(plain);
        plain.setPlainText(text);
        ASSERT_TRUE(putInWindow(plainHolder, plain));

        ASSERT_EQ(shown.text(), plain.toPlainText());
        EXPECT_EQ(onScreen(*shown.viewport()), onScreen(*plain.viewport()));
    }
}

// A narrower panel wraps what no longer fits, a wider one unwraps it: the
// panel then shows what a panel of that width painted afresh shows.
TEST_F(DataPanelTest, ResizedPanelWrapsItsLinesAfresh) {
    const QFont console = consoleFont();
    panel.setFont(console);
    showPanel();
    const QString text = QString(50, QChar('x')) + " wide line\nnext\n" + lines(30, "old");
    panel.replace(text);
    QApplication::processEvents();
    for (int width : {200, 369}) {
        SCOPED_TRACE(width);
        panel.resize(width, 273);
        QApplication::processEvents();
        DataPanel fresh;
        fresh.setFont(console);
        fresh.resize(panel.size());
        fresh.replace(text);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        EXPECT_EQ(onScreen(*panel.viewport()), onScreen(*fresh.viewport()));
        EXPECT_EQ(panel.lineAt(onLine(fresh, 1)), 1) << "\"next\" where the fresh panel has it";
    }
}

// The console's two sizes of its fixed-pitch font, and a proportional font:
// after a change of font the panel shows what a panel painted afresh in the
// new font shows, the lines painted before and those put in front after.
TEST_F(DataPanelTest, ChangedFontShowsAsAPanelInThatFont) {
    const QFont small = consoleFont(11);
    const QFont large = consoleFont(13);
    panel.setFont(small);
    showPanel();
    panel.replace(lines(30, "LINE 0000 abcdefghijklmnopqr"));
    QApplication::processEvents();
    for (const QFont& font : {large, QApplication::font(), small}) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2px").arg(font.family()).arg(font.pixelSize()).toStdString());
        panel.setFont(font);
        QApplication::processEvents();
        panel.prepend(QStringLiteral("NEW 0001 abcdefghijklmnopqrstuvwxyz\n"));
        QApplication::processEvents();
        EXPECT_EQ(onScreen(*panel.viewport()), paintedAfresh(panel));
    }
}

// Once the text is a few pages long, lines put in front leave the scroll
// bar's handle where it was, to the pixel: the bar is not repainted then.
TEST_F(DataPanelTest, ScrollBarRepaintsOnlyWhenItLooksDifferent) {
    showPanel();
    QScrollBar* bar = panel.verticalScrollBar();
    panel.replace(lines(5, "few"));
    QApplication::processEvents();
    {
        PaintSpy spy(bar);
        panel.prepend(lines(40, "more"));
        QApplication::processEvents();
        EXPECT_GT(spy.paints, 0) << "the handle shrank";
    }
    panel.replace(lines(3000, "old"));
    QApplication::processEvents();
    const QImage before = onScreen(*bar);
    {
        PaintSpy spy(bar);
        for (int poll = 0; poll < 5; ++poll) {
            panel.prepend(lines(5, "new"));
            QApplication::processEvents();
        }
        EXPECT_EQ(spy.paints, 0);
        EXPECT_EQ(onScreen(*bar), before);
    }
    {
        PaintSpy spy(bar);
        bar->setValue(bar->maximum() / 2);
        QApplication::processEvents();
        EXPECT_GT(spy.paints, 0) << "the handle moved";
    }
}

// While lines come in front of a long text with the view at the top, the
// scroll bar often looks the same; whatever the user then does with the
// panel finds the range of all the text.
TEST_F(DataPanelTest, ScrollBarRangeIsRightWhenTheUserComesToIt) {
    showPanel();
    QScrollBar* bar = panel.verticalScrollBar();
    struct Use {
        const char* name;
        std::function<void()> use;
    };
    const std::vector<Use> uses = {
        {"Ctrl+End on the panel",
         [&] { QTest::keyClick(&panel, Qt::Key_End, Qt::ControlModifier); }},
        {"the wheel over the text",
         [&] {
             const QPointF at(20, 20);
             QWheelEvent wheel(at, panel.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(panel.viewport(), &wheel);
         }},
        {"a click on the bar below its handle",
         [&] {
             QTest::mouseClick(bar, Qt::LeftButton, {},
                               QPoint(bar->width() / 2, bar->height() - 30));
         }},
    };
    for (int held : {3000, DataPanel::kMaxLines}) {
        for (const Use& use : uses) {
            SCOPED_TRACE(testing::Message() << held << " lines held, " << use.name);
            panel.replace(lines(held, "old"));
            QApplication::processEvents();
            EncoderStream stream;
            QString expected = lines(held, "old");
            for (int poll = 0; poll < 6; ++poll) {
                const QString block = stream.take(lines(9, QStringLiteral("poll %1").arg(poll)));
                panel.prepend(block);
                expected.prepend(block);
                QApplication::processEvents();
            }
            const QStringList kept =
                expected.split('\n', Qt::SkipEmptyParts).mid(0, DataPanel::kMaxLines);
            expected = kept.join('\n') + '\n';
            ASSERT_EQ(panel.text(), expected);

            DataPanel fresh;
            fresh.resize(panel.size());
            fresh.replace(expected);
            fresh.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));

            use.use();
            QApplication::processEvents();
            EXPECT_EQ(bar->maximum(), fresh.verticalScrollBar()->maximum());
            EXPECT_GT(bar->value(), 0);
        }
    }
    // At the bottom, the oldest line kept is in view.
    QTest::keyClick(&panel, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(bottomLine(panel), QStringLiteral("old %1").arg(6 * 9));
}

// A panel under a cover (the track graph, which paints itself again at every
// record) keeps its text exact but paints nothing, its scroll bar included;
// once uncovered it shows at once what a panel painted afresh shows. A
// hidden panel shows its newest lines when shown again.
TEST_F(DataPanelTest, CoveredPanelPaintsNothingAndShowsTheTruthWhenUncovered) {
    QWidget window;
    window.resize(400, 300);
    auto* inside = new DataPanel(&window);
    inside->setGeometry(0, 0, 369, 273);
    inside->setFont(consoleFont());
    // Created later, so it lies above. It paints all of its pixels but is
    // not opaque to Qt, which then paints what lies beneath it with it.
    auto* cover = new PaintedCover(&window);
    cover->setGeometry(0, 0, 369, 275);
    cover->hide();
    inside->setCoveredBy(cover);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = inside->verticalScrollBar();

    struct Case {
        const char* name;
        QString held;
        int scrolledTo; // -1: the view stays at the top
        QString topAfter;
    };
    const std::vector<Case> cases = {
        {"view at the top", lines(300, "old"), -1, "poll 3 b"},
        {"view scrolled down", lines(300, "old"), 120, "old 179"},
        {"after a report", report(), -1, "poll 3 b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inside->replace(c.held);
        QApplication::processEvents();
        if (c.scrolledTo >= 0)
            bar->setValue(c.scrolledTo);
        QApplication::processEvents();
        cover->show();
        QApplication::processEvents();
        EXPECT_FALSE(inside->canBeSeen());

        PaintSpy text(inside->viewport());
        PaintSpy scroll(bar);
        PaintSpy frame(inside);
        EncoderStream stream;
        QString expected = c.held;
        for (int poll = 0; poll < 4; ++poll) {
            const QString block = stream.take(QStringLiteral("poll %1 a\npoll %1 b\n").arg(poll));
            inside->prepend(block);
            expected.prepend(block);
            cover->update();
            QApplication::processEvents();
        }
        EXPECT_EQ(text.paints, 0);
        EXPECT_EQ(scroll.paints, 0);
        EXPECT_EQ(frame.paints, 0);
        EXPECT_EQ(inside->text(), expected);

        cover->hide();
        QApplication::processEvents();
        EXPECT_TRUE(inside->canBeSeen());
        EXPECT_EQ(topLine(*inside), c.topAfter);

        DataPanel fresh;
        fresh.setFont(inside->font());
        fresh.resize(inside->size());
        fresh.move(420, 0); // beside the window, on a real screen too
        fresh.replace(expected);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        fresh.verticalScrollBar()->setValue(bar->value());
        EXPECT_EQ(bar->maximum(), fresh.verticalScrollBar()->maximum());
        EXPECT_EQ(onScreen(*inside->viewport()), onScreen(*fresh.viewport()));
        EXPECT_EQ(onScreen(*bar), onScreen(*fresh.verticalScrollBar()));
    }

    // Hidden, then shown.
    inside->hide();
    inside->replace(lines(300, "old"));
    inside->prepend("hidden\n");
    inside->show();
    QApplication::processEvents();
    EXPECT_EQ(topLine(*inside), "hidden");
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(DataPanelTest, ViewScrolledDownKeepsShowingTheSameLines) {
    showPanel();
    panel.replace(lines(300, "old"));
    QApplication::processEvents();
    panel.verticalScrollBar()->setValue(120);
    QApplication::processEvents();
    const QString shown = topLine(panel);
    ASSERT_EQ(shown, "old 179");

    EncoderStream stream;
    for (int poll = 0; poll < 4; ++poll) {
        panel.prepend(stream.take(QStringLiteral("poll %1 a\npoll %1 b\n").arg(poll)));
        QApplication::processEvents();
        EXPECT_EQ(topLine(panel), shown) << "after poll " << poll;
    }
    EXPECT_EQ(panel.verticalScrollBar()->value(), 128);
}

TEST_F(DataPanelTest, ViewOnLinesThatAreDroppedGoesToTheBottom) {
    showPanel();
    panel.replace(lines(DataPanel::kMaxLines, "old"));
    QApplication::processEvents();
    QScrollBar* bar = panel.verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();

    panel.prepend(lines(50, "new"));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(panel.line(panel.lineCount() - 1), "old 50");
    EXPECT_EQ(bottomLine(panel), "old 50") << "the oldest line kept is in view";
}

TEST_F(DataPanelTest, ReplaceShowsTheTopOfTheNewText) {
    showPanel();
    // Longer than the view holds, so the view could stay scrolled down.
    const QString fresh = lines(60, "new");
    for (int held : {200, DataPanel::kMaxLines}) {
        SCOPED_TRACE(testing::Message() << held << " lines held");
        panel.replace(lines(held, "old"));
        QApplication::processEvents();
        panel.verticalScrollBar()->setValue(30);
        QApplication::processEvents();
        ASSERT_EQ(topLine(panel), QStringLiteral("old %1").arg(held - 31));

        panel.replace(fresh);
        QApplication::processEvents();
        EXPECT_EQ(panel.verticalScrollBar()->value(), 0);
        EXPECT_EQ(topLine(panel), "new 59");
        EXPECT_EQ(panel.text(), fresh);
    }
}

TEST_F(DataPanelTest, CopyingASelectionGivesItsExactCharacters) {
    const QString text =
        QString("rep 0\r\nenc\nmid\rdle\n") + QChar(0xFF) + QChar(0xA0) + " end\r\n";
    panel.replace(text);
    struct Selection {
        const char* name;
        qsizetype from;
        qsizetype to;
    };
    const std::vector<Selection> selections = {
        {"a whole CR LF line with its end", 0, 7},
        {"a CR LF line without its end", 0, 5},
        {"from inside one line into the next", 2, 9},
        {"across a lone CR", 12, 17},
        {"Latin-1 characters", 19, 22},
        {"everything", 0, text.size()},
    };
    for (const Selection& s : selections) {
        SCOPED_TRACE(s.name);
        panel.select(positionOf(text, s.from), positionOf(text, s.to));
        panel.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), text.mid(s.from, s.to - s.from));
    }
}

TEST_F(DataPanelTest, KeyboardSelectsAndCopiesButCannotEdit) {
    showPanel();
    panel.replace(report());
    panel.prepend("enc\n");
    const QString before = panel.text();

    QTest::keyClicks(&panel, "typed");
    QTest::keyClick(&panel, Qt::Key_Return);
    QTest::keyClick(&panel, Qt::Key_Backspace);
    QTest::keyClick(&panel, Qt::Key_Delete);
    QApplication::clipboard()->setText("pasted");
    QTest::keyClick(&panel, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(panel.text(), before);

    QTest::keyClick(&panel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&panel, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), before);
}

TEST_F(DataPanelTest, DoubleClickOnlyTellsTheWindow) {
    showPanel();
    panel.replace(report());
    QSignalSpy spy(&panel, &DataPanel::doubleClicked);
    QTest::mouseDClick(panel.viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(panel.text(), report());
    EXPECT_FALSE(panel.hasSelection()) << "no word selected";
}

TEST_F(DataPanelTest, ReplacedTextIsFreedAfterwards) {
    panel.replace(lines(DataPanel::kMaxLines, "old"));
    panel.replace(report());
    EXPECT_EQ(panel.text(), report()) << "the new text is there at once";
    EXPECT_TRUE(panel.isDisposing()) << "the old lines are freed later";
    EXPECT_TRUE(test::waitFor([&] { return !panel.isDisposing(); }));
}

QPoint onLine(DataPanel& panel, int index, int x) {
    for (int y = 0; y < panel.viewport()->height(); ++y)
        if (panel.lineAt(QPoint(x, y)) == index)
            return QPoint(x, y + panel.fontMetrics().height() / 2);
    ADD_FAILURE() << "line " << index << " is not in view";
    return {};
}

TEST_F(DataPanelTest, MouseSelectsAcrossLinesAndCopiesTheExactCharacters) {
    showPanel();
    panel.replace("first\r\nsecond\nthird\rlast\n");
    QWidget* view = panel.viewport();
    const QPoint start = onLine(panel, 0);
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    QMouseEvent drag(QEvent::MouseMove, onLine(panel, 2, view->width() - 10),
                     view->mapToGlobal(onLine(panel, 2, view->width() - 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, {}, onLine(panel, 2, view->width() - 10));
    EXPECT_EQ(panel.selectedText(), "first\r\nsecond\nthird");

    // A click without a drag leaves nothing selected.
    QTest::mouseClick(view, Qt::LeftButton, {}, onLine(panel, 1));
    EXPECT_FALSE(panel.hasSelection());

    // Shift+click takes the selection on from where it was.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier,
                      onLine(panel, 3, view->width() - 10));
    EXPECT_EQ(panel.selectedText(), "second\nthird\rlast");
}

TEST_F(DataPanelTest, DraggingPastTheBottomScrollsAndSelectsOn) {
    showPanel();
    panel.replace(lines(300, "old"));
    QWidget* view = panel.viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, onLine(panel, 0));
    const QPoint below(20, view->height() + 20);
    QMouseEvent drag(QEvent::MouseMove, below, view->mapToGlobal(below), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    EXPECT_TRUE(test::waitFor([&] { return panel.verticalScrollBar()->value() >= 5; }));
    QTest::mouseRelease(view, Qt::LeftButton, {}, below);
    const int value = panel.verticalScrollBar()->value();
    QTest::qWait(150);
    EXPECT_EQ(panel.verticalScrollBar()->value(), value) << "stops with the button";
    EXPECT_TRUE(panel.selectedText().startsWith("old 299\nold 298\n"));
    EXPECT_GE(panel.selectedText().count('\n'), value);
}

TEST_F(DataPanelTest, KeysMoveTheViewAndLeaveTheTextAlone) {
    showPanel();
    panel.replace(lines(300, "old"));
    QScrollBar* bar = panel.verticalScrollBar();
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool(int)> lands;
    };
    const std::vector<Key> keys = {
        {"Page Down", Qt::Key_PageDown, {}, [&](int v) { return v == bar->pageStep(); }},
        {"Down", Qt::Key_Down, {}, [&](int v) { return v == bar->pageStep() + 1; }},
        {"Up", Qt::Key_Up, {}, [&](int v) { return v == bar->pageStep(); }},
        {"Page Up", Qt::Key_PageUp, {}, [](int v) { return v == 0; }},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, [&](int v) { return v == bar->maximum(); }},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, [](int v) { return v == 0; }},
    };
    ASSERT_GT(bar->pageStep(), 5);
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(&panel, k.key, k.modifiers);
        EXPECT_TRUE(k.lands(bar->value())) << bar->value();
        EXPECT_EQ(topLine(panel), QStringLiteral("old %1").arg(299 - bar->value()));
    }
    EXPECT_EQ(panel.text(), lines(300, "old"));
}

TEST_F(DataPanelTest, ContextMenuCopiesTheSelectionAndSelectsAll) {
    panel.replace(report());
    std::unique_ptr<QMenu> menu(panel.createStandardContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries << action->text();
    EXPECT_EQ(entries, (QStringList{"&Copy", "Select All"}));
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "nothing selected yet";

    menu->actions().last()->trigger();
    menu.reset(panel.createStandardContextMenu());
    ASSERT_TRUE(menu->actions().first()->isEnabled());
    QApplication::clipboard()->clear();
    menu->actions().first()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), report());
}

} // namespace
} // namespace veltrane
