#include "encoder/encoderstream.h"
#include "tests/unit/encoder/textprinter.h"
#include "tests/window/widgets/paneltexts.h"
#include "widgets/datapanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <vector>

// The data panel pages, scrolls and shows its handle as a read-only text box
// of the same size, font and text does, whatever it held before the lines
// came: a text box is the oracle for every case.

namespace veltrane {
namespace {

using test::consoleFont;
using test::lines;
using test::onScreen;
using test::partOf;
using test::report;

// What the board sends in its encoder mode, cut where each 50 ms poll ends
// (288 characters at 57600 baud): numbered CR LF lines of 34 characters.
std::vector<QString> boardPolls(int lineCount, int charsPerPoll) {
    QString stream;
    for (int n = 1; n <= lineCount; ++n)
        stream += QStringLiteral("LINE %1 abcdefghijklmnopqr\r\n").arg(n, 8, 10, QChar('0'));
    std::vector<QString> polls;
    for (qsizetype at = 0; at < stream.size(); at += charsPerPoll)
        polls.push_back(stream.mid(at, charsPerPoll));
    return polls;
}
constexpr int kBoardPace = 288;

// What held the panel before the encoder lines came: what the text box is
// then given is the panel's text, whatever it was.
struct Before {
    const char* name;
    std::function<void(DataPanel&)> fill;
};

const std::vector<Before>& befores() {
    static const std::vector<Before> all = {
        {"a fresh start", [](DataPanel&) {}},
        {"a scan report", [](DataPanel& panel) { panel.replace(report()); }},
        {"a double-click clear",
         [](DataPanel& panel) {
             panel.replace(lines(300, "old"));
             panel.clear();
         }},
        {"a full panel dropping its oldest lines",
         [](DataPanel& panel) { panel.replace(lines(DataPanel::kMaxLines, "old", "\r\n")); }},
    };
    return all;
}

// A fresh panel for each case, beside a read-only text box set up as the
// panel is.
class PagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.setFont(consoleFont());
        box.resize(369, 273);
        test::likeThePanel(box);
        // Apart, so that neither hides the other on a real screen.
        box.move(400, 0);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    }

    DataPanel& panel() { return *panel_; }

    // A panel as the console starts it, shown, then given what `before`
    // puts in it.
    void startAfter(const Before& before) {
        panel_ = std::make_unique<DataPanel>();
        panel_->setFont(consoleFont());
        panel_->resize(box.size());
        panel_->move(0, 0);
        panel_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
        before.fill(*panel_);
        QApplication::processEvents();
    }

    // The text box is given the panel's text.
    void showInTheBox() {
        box.setPlainText(test::asInATextBox(panel().text()));
        QApplication::processEvents();
    }

    // The panel as the encoder fills it after `before`, a poll at a time,
    // painted between polls; the text box then holds the same text.
    void stream(const Before& before, int lineCount, int charsPerPoll) {
        startAfter(before);
        EncoderStream encoder;
        for (const QString& poll : boardPolls(lineCount, charsPerPoll)) {
            panel().prepend(encoder.take(poll));
            QApplication::processEvents();
        }
        showInTheBox();
    }

    // The panel and the text box show the same lines from the same top
    // line, with the scroll bar's handle in the same place.
    void expectTheSameView() {
        QScrollBar* ours = panel().verticalScrollBar();
        QScrollBar* theirs = box.verticalScrollBar();
        EXPECT_EQ(ours->maximum(), theirs->maximum());
        EXPECT_EQ(ours->pageStep(), theirs->pageStep());
        EXPECT_EQ(ours->value(), theirs->value());
        EXPECT_EQ(panel().topLine(), theirs->value());
        EXPECT_EQ(panel().line(panel().topLine()),
                  box.document()->findBlockByNumber(theirs->value()).text());
        EXPECT_EQ(onScreen(*panel().viewport()), onScreen(*box.viewport()));
        EXPECT_EQ(onScreen(*ours), onScreen(*theirs));
    }

    QPlainTextEdit box;

private:
    std::unique_ptr<DataPanel> panel_;
};

// How the user moves the view. Each move is made on the panel and on the
// text box alike, at the places the text box's scroll bar gives.
struct Move {
    const char* name;
    std::function<void(QAbstractScrollArea& area, const QScrollBar& oracle)> make;
};

void key(QAbstractScrollArea& area, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&area, key, modifiers);
}

// Ctrl+Home and Ctrl+End take the panel to the ends of the text; a
// read-only text box does that with Home and End.
void toEnd(QAbstractScrollArea& area, Qt::Key key) {
    const bool isPanel = qobject_cast<DataPanel*>(&area) != nullptr;
    QTest::keyClick(&area, key, isPanel ? Qt::ControlModifier : Qt::NoModifier);
}

void wheel(QAbstractScrollArea& area, Qt::KeyboardModifiers modifiers) {
    const QPointF at(20, 20);
    QWheelEvent event(at, area.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area.viewport(), &event);
}

const std::vector<Move>& moves() {
    static const std::vector<Move> all = {
        {"Page Down", [](auto& area, auto&) { key(area, Qt::Key_PageDown); }},
        {"Page Down twice, then Page Up",
         [](auto& area, auto&) {
             key(area, Qt::Key_PageDown);
             key(area, Qt::Key_PageDown);
             key(area, Qt::Key_PageUp);
         }},
        {"a click in the trough below the handle",
         [](QAbstractScrollArea& area, const QScrollBar& oracle) {
             const QRect trough = partOf(oracle, QStyle::SC_ScrollBarAddPage);
             ASSERT_FALSE(trough.isEmpty());
             QTest::mouseClick(area.verticalScrollBar(), Qt::LeftButton, {}, trough.center());
         }},
        {"Shift+wheel", [](auto& area, auto&) { wheel(area, Qt::ShiftModifier); }},
        {"the wheel", [](auto& area, auto&) { wheel(area, Qt::NoModifier); }},
        {"to the end", [](auto& area, auto&) { toEnd(area, Qt::Key_End); }},
        {"to the end, then Page Up",
         [](auto& area, auto&) {
             toEnd(area, Qt::Key_End);
             key(area, Qt::Key_PageUp);
         }},
        {"to the end, then to the start",
         [](auto& area, auto&) {
             toEnd(area, Qt::Key_End);
             toEnd(area, Qt::Key_Home);
         }},
        {"a drag of the handle by 50 pixels",
         [](QAbstractScrollArea& area, const QScrollBar& oracle) {
             QScrollBar* bar = area.verticalScrollBar();
             const QPoint from = partOf(oracle, QStyle::SC_ScrollBarSlider).center();
             const QPoint to = from + QPoint(0, 50);
             QTest::mousePress(bar, Qt::LeftButton, {}, from);
             QMouseEvent drag(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(bar, &drag);
             QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
         }},
    };
    return all;
}

// After a fresh start, a report, a clear or a full panel, then 100 encoder
// lines at the board's pace: every move lands where a text box's does.
TEST_F(PagingTest, EveryMoveLandsOnTheTopLineATextBoxShows) {
    for (const Before& before : befores()) {
        for (const Move& move : moves()) {
            SCOPED_TRACE(testing::Message() << "after " << before.name << ": " << move.name);
            stream(before, 100, kBoardPace);
            ASSERT_EQ(box.document()->blockCount(), panel().lineCount());
            // The panel first: the text box's bar gives the places as they
            // are before the move.
            move.make(panel(), *box.verticalScrollBar());
            move.make(box, *box.verticalScrollBar());
            QApplication::processEvents();
            expectTheSameView();
        }
    }
}

// While lines stream in with the view at the top, the handle's size and
// place are at every poll those of a text box holding the same text: at the
// board's pace, and from a fast board whose polls bring many lines each.
TEST_F(PagingTest, TheHandleFollowsTheTextAtEveryPoll) {
    struct Pace {
        const char* name;
        int lines;
        int charsPerPoll;
    };
    const std::vector<Pace> paces = {
        {"the board's pace", 100, kBoardPace},
        {"a fast board", 900, 6000},
    };
    for (const Before& before : befores()) {
        for (const Pace& pace : paces) {
            SCOPED_TRACE(testing::Message() << "after " << before.name << ", " << pace.name);
            startAfter(before);
            EncoderStream encoder;
            int poll = 0;
            for (const QString& read : boardPolls(pace.lines, pace.charsPerPoll)) {
                SCOPED_TRACE(testing::Message() << "poll " << ++poll);
                panel().prepend(encoder.take(read));
                QApplication::processEvents();
                showInTheBox();
                QScrollBar* ours = panel().verticalScrollBar();
                QScrollBar* theirs = box.verticalScrollBar();
                ASSERT_EQ(ours->maximum(), theirs->maximum());
                ASSERT_EQ(ours->pageStep(), theirs->pageStep());
                ASSERT_EQ(partOf(*ours, QStyle::SC_ScrollBarSlider),
                          partOf(*theirs, QStyle::SC_ScrollBarSlider));
                ASSERT_EQ(onScreen(*ours), onScreen(*theirs)) << "the bar as the screen shows it";
            }
        }
    }
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// Every key from the middle of the text: the view moves as a read-only text
// box's does, and a key the box leaves alone goes on to the window from the
// panel too. (Ctrl+Home and Ctrl+End, which a text box ignores, take the
// panel to the ends of its text: see the moves above.)
TEST_F(PagingTest, TheKeysOfAReadOnlyTextBoxMoveTheViewAlike) {
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    const std::vector<Key> keys = {
        {"Home", Qt::Key_Home, {}, {}},
        {"End", Qt::Key_End, {}, {}},
        {"Space", Qt::Key_Space, {}, " "},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, " "},
        {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, {}},
        {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, {}},
        {"Up", Qt::Key_Up, {}, {}},
        {"Down", Qt::Key_Down, {}, {}},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, {}},
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier, {}},
        {"Page Up", Qt::Key_PageUp, {}, {}},
        {"Page Down", Qt::Key_PageDown, {}, {}},
        {"Shift+Page Down", Qt::Key_PageDown, Qt::ShiftModifier, {}},
        {"Ctrl+Page Up", Qt::Key_PageUp, Qt::ControlModifier, {}},
        {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, {}},
        {"Left", Qt::Key_Left, {}, {}},
        {"Right", Qt::Key_Right, {}, {}},
        {"a letter", Qt::Key_A, {}, "a"},
        {"Return", Qt::Key_Return, {}, "\r"},
        {"Backspace", Qt::Key_Backspace, {}, "\b"},
        {"Escape", Qt::Key_Escape, {}, "\x1b"},
    };
    stream(befores()[1], 100, kBoardPace);
    const QString before = panel().text();
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        for (QAbstractScrollArea* area :
             {static_cast<QAbstractScrollArea*>(&panel()), static_cast<QAbstractScrollArea*>(&box)})
            area->verticalScrollBar()->setValue(40);
        std::vector<bool> accepted;
        for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(&panel()),
                                          static_cast<QAbstractScrollArea*>(&box)}) {
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
            QApplication::sendEvent(area, &press);
            accepted.push_back(press.isAccepted());
        }
        QApplication::processEvents();
        expectTheSameView();
        EXPECT_EQ(accepted[0], accepted[1]) << "the panel took it: " << accepted[0];
    }
    EXPECT_EQ(panel().text(), before);
}

// A triple click selects the line under it with its line end, as in a text
// box; the double click before it is still told to the window (which empties
// the panel), and a click that comes too late after it is a plain click.
TEST_F(PagingTest, ATripleClickSelectsTheLine) {
    startAfter(befores()[1]);
    showInTheBox();
    QSignalSpy doubleClicks(&panel(), &DataPanel::doubleClicked);
    const QPoint third(30, 4 + 2 * panel().fontMetrics().height() + 5);
    for (QAbstractScrollArea* area :
         {static_cast<QAbstractScrollArea*>(&panel()), static_cast<QAbstractScrollArea*>(&box)}) {
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, third);
        QTest::mouseDClick(area->viewport(), Qt::LeftButton, {}, third);
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, third);
    }
    EXPECT_EQ(doubleClicks.count(), 1);
    const QString line = panel().line(2);
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(box.textCursor().selectedText(), line + QChar(0x2029))
        << "the line a text box selects";
    EXPECT_EQ(panel().selectedText(), line + "\r\n");

    QTest::mouseClick(panel().viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(panel().viewport(), Qt::LeftButton, {}, third);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseClick(panel().viewport(), Qt::LeftButton, {}, third);
    EXPECT_FALSE(panel().hasSelection()) << "too late for a triple click";
    EXPECT_EQ(doubleClicks.count(), 2);
}

} // namespace
} // namespace veltrane
