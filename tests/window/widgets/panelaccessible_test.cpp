#include "tests/unit/encoder/textprinter.h"
#include "tests/window/widgets/paneltexts.h"
#include "widgets/datapanel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

#include <vector>

// What a screen reader learns of the data panel, asked as a screen reader
// asks: through the accessible interface Qt gives for the widget.

namespace veltrane {
namespace {

using test::report;

QAccessibleTextInterface* textOf(QWidget& widget) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(&widget);
    return found ? found->textInterface() : nullptr;
}

// As a read-only text box: a multi-line text that cannot be edited, whose
// whole text and length a screen reader can read, after a report, encoder
// lines in front of it, and a clear.
TEST(PanelAccessible, ReadsOutTheTextAsAReadOnlyTextBoxDoes) {
    DataPanel panel;
    QPlainTextEdit box;
    box.setReadOnly(true);
    QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(&panel);
    QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(ours->textInterface(), nullptr) << "no text to read out";
    EXPECT_EQ(ours->role(), theirs->role());
    EXPECT_TRUE(ours->state().readOnly);
    EXPECT_FALSE(ours->state().editable);
    EXPECT_TRUE(ours->state().multiLine);
    EXPECT_EQ(ours->state().readOnly, theirs->state().readOnly);
    EXPECT_EQ(ours->state().multiLine, theirs->state().multiLine);
    EXPECT_EQ(ours->editableTextInterface(), nullptr) << "nothing to edit";

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"empty", [] {}},
        {"a scan report", [&] { panel.replace(report()); }},
        {"encoder lines in front of it", [&] { panel.prepend("ENC 2\nENC 1\nhalf"); }},
        {"a carriage return inside a line", [&] { panel.prepend("a\rb\n"); }},
        {"cleared", [&] { panel.clear(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        QAccessibleTextInterface* text = ours->textInterface();
        EXPECT_EQ(text->characterCount(), panel.text().size());
        EXPECT_EQ(text->text(0, text->characterCount()), panel.text());
        EXPECT_EQ(ours->text(QAccessible::Value), panel.text());
        EXPECT_EQ(text->text(3, 12), panel.text().mid(3, 9));
    }
}

// The selection a user makes is the one read out; the one a screen reader
// sets is the one the user copies.
TEST(PanelAccessible, SelectionIsSharedWithTheScreenReader) {
    DataPanel panel;
    const QString text = report();
    panel.replace(text);
    QAccessibleTextInterface* reader = textOf(panel);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->selectionCount(), 0);

    struct Case {
        const char* name;
        DataPanel::Position from;
        DataPanel::Position to;
        int start;
        int end;
    };
    // Where lines 1 and 2 start in the text.
    const int second = int(text.indexOf("\r\n")) + 2;
    const int third = int(text.indexOf("\r\n", second)) + 2;
    const std::vector<Case> cases = {
        {"inside the first line", {0, 2}, {0, 8}, 2, 8},
        {"across a CR LF", {0, 5}, {1, 3}, 5, second + 3},
        {"made from the end backwards", {2, 0}, {1, 0}, second, third},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.select(c.from, c.to);
        ASSERT_EQ(reader->selectionCount(), 1);
        int start = -1;
        int end = -1;
        reader->selection(0, &start, &end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(reader->text(start, end), panel.selectedText());
    }

    reader->setSelection(0, 10, second + 4);
    EXPECT_EQ(panel.selectedText(), text.mid(10, second + 4 - 10));
    reader->removeSelection(0);
    EXPECT_FALSE(panel.hasSelection());
    reader->addSelection(second, third);
    EXPECT_EQ(panel.selectedText(), text.mid(second, third - second));
    reader->setCursorPosition(4);
    EXPECT_FALSE(panel.hasSelection());
    EXPECT_EQ(reader->cursorPosition(), 4);
}

// Where a character is on the screen and which character is at a point,
// for a reader that follows the mouse or shows where it reads.
TEST(PanelAccessible, CharactersAreWhereTheScreenShowsThem) {
    DataPanel panel;
    panel.resize(369, 273);
    panel.replace(report());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QAccessibleTextInterface* reader = textOf(panel);
    ASSERT_NE(reader, nullptr);
    const int second = int(report().indexOf("Register_1"));
    const int fourth = int(report().indexOf("Register_3"));
    for (int offset : {0, 7, second, second + 5, fourth + 2}) {
        SCOPED_TRACE(offset);
        const QRect rect = reader->characterRect(offset);
        ASSERT_FALSE(rect.isEmpty());
        // Nearer the character's left edge than its right.
        EXPECT_EQ(reader->offsetAtPoint(QPoint(rect.left() + 1, rect.center().y())), offset);
    }
    EXPECT_EQ(reader->offsetAtPoint(panel.viewport()->mapToGlobal(QPoint(-5, -5))), -1);
    // Far down the text: shown once the reader asks for it.
    const int last = reader->characterCount() - 3;
    panel.prepend(QString(200, QChar('\n')));
    reader->scrollToSubstring(last + 200, last + 201);
    EXPECT_FALSE(reader->characterRect(last + 200).isEmpty());
}

} // namespace
} // namespace veltrane
