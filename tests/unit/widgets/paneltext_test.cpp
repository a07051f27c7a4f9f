#include "widgets/paneltext.h"

#include "encoder/encoderstream.h"
#include "tests/unit/encoder/textprinter.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTextLayout>

#include <memory>

#include <vector>

namespace veltrane {

// A place shown as the tests write it.
void PrintTo(const TextPosition& at, std::ostream* os) {
    *os << "{" << at.line << ", " << at.column << "}";
}

namespace {

// `count` lines "<prefix> <n>" + `end`, newest (highest n) first.
QString lines(int count, const QString& prefix, const QString& end = "\n") {
    QString text;
    for (int n = count - 1; n >= 0; --n)
        text += prefix + ' ' + QString::number(n) + end;
    return text;
}

PanelText holding(const QString& text) {
    PanelText panel;
    (void)panel.replace(text);
    return panel;
}

// The encoder's polls, one after the other, as the panel is left after
// each: the block of each poll goes in front, its unfinished line is held
// back by the stream.
TEST(PanelText, PollsPutTheirLinesInFrontNewestFirst) {
    struct Poll {
        const char* read;
        const char* text;
        int lines;
        int added;
    };
    const std::vector<Poll> polls = {
        {"A\nB\nC", "B\nA\n", 2, 2},
        {"D\nE", "CD\nB\nA\n", 3, 1},
        {"F", "CD\nB\nA\n", 3, 0},
        {"\n", "EF\nCD\nB\nA\n", 4, 1},
        {"G\n\nH\n", "H\n\nG\nEF\nCD\nB\nA\n", 7, 3},
        {"T1\r\nT2\r\n", "T2\r\nT1\r\nH\n\nG\nEF\nCD\nB\nA\n", 9, 2},
    };
    EncoderStream stream;
    PanelText panel;
    for (const Poll& p : polls) {
        SCOPED_TRACE(p.read);
        EXPECT_EQ(panel.prepend(stream.take(QString::fromLatin1(p.read))), p.added);
        EXPECT_EQ(panel.text(), QString::fromLatin1(p.text));
        EXPECT_EQ(panel.lineCount(), p.lines);
        EXPECT_EQ(panel.characterCount(), panel.text().size());
    }
}

// What a block does to what is there: its last piece without a line end
// runs into the first line, which keeps its own end; every line end comes
// back as it went in.
TEST(PanelText, ABlockGoesInFrontOfWhatIsThereExactly) {
    struct Case {
        const char* name;
        QString held;
        QString block;
        QStringList lines; // line(0), line(1), ...
    };
    const std::vector<Case> cases = {
        {"onto nothing", "", "a\nb\n", {"a", "b"}},
        {"a block without a line end onto nothing", "", "half", {"half"}},
        {"a whole line onto lines", "x\ny\n", "new\n", {"new", "x", "y"}},
        {"a piece runs into the first line", "x\r\ny\r\n", "new\nha", {"new", "hax", "y"}},
        {"a piece onto a last line without an end", "x", "ha", {"hax"}},
        {"CR LF, a lone CR and LF CR",
         "old\n",
         "a\r\nb\rc\n\rd\n",
         {"a", "b", "c", "", "d", "old"}},
        {"only line ends", "old\n", "\n\r\n\r", {"", "", "", "old"}},
        {"the widget's own break characters",
         "",
         QString("p") + QChar(0x2029) + "q" + QChar(0xFDD0) + "r\n",
         {"p", "q", "r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelText panel = holding(c.held);
        panel.prepend(c.block);
        EXPECT_EQ(panel.text(), c.block + c.held);
        EXPECT_EQ(panel.characterCount(), (c.block + c.held).size());
        ASSERT_EQ(panel.lineCount(), c.lines.size());
        for (int i = 0; i < panel.lineCount(); ++i)
            EXPECT_EQ(panel.line(i), c.lines[i]) << "line " << i;
        EXPECT_EQ(panel.line(panel.lineCount()), "") << "past the last line";
        EXPECT_EQ(panel.line(-1), "");
    }
}

TEST(PanelText, KeepingTheNewestDropsTheOldestAtTheBottom) {
    struct Case {
        const char* name;
        QString held;
        int keep;
        QString left;
        int dropped;
    };
    const std::vector<Case> cases = {
        {"fewer than kept", lines(3, "l"), 5, lines(3, "l"), 0},
        {"as many as kept", lines(3, "l"), 3, lines(3, "l"), 0},
        {"one over", lines(4, "l", "\r\n"), 3, "l 3\r\nl 2\r\nl 1\r\n", 1},
        {"many over", lines(10, "l"), 2, "l 9\nl 8\n", 8},
        {"a last line without an end goes whole", "a\nb\nlast", 2, "a\nb\n", 1},
        {"none kept", lines(3, "l"), 0, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelText panel = holding(c.held);
        EXPECT_EQ(panel.keepNewest(c.keep), c.dropped);
        EXPECT_EQ(panel.text(), c.left);
        EXPECT_EQ(panel.characterCount(), c.left.size());
    }
}

// Every offset into a text with each kind of line end: the text before it
// is text().left(offset), and the place it names gives the offset back,
// but for an offset between CR and LF, which is the start of the next line.
TEST(PanelText, OffsetsAndPlacesNameTheSameCharacters) {
    const QString text = QString("rep 0\r\nenc\nmid\rdle\n") + QChar(0xFF) + " end\r\n\nlast";
    const PanelText panel = holding(text);
    ASSERT_EQ(panel.characterCount(), text.size());
    for (qsizetype offset = 0; offset <= text.size(); ++offset) {
        SCOPED_TRACE(offset);
        const TextPosition at = panel.positionAt(offset);
        const bool insideCrLf =
            offset > 0 && text[offset - 1] == '\r' && offset < text.size() && text[offset] == '\n';
        if (insideCrLf) {
            EXPECT_EQ(at, (TextPosition{panel.positionAt(offset - 1).line + 1, 0}));
            EXPECT_EQ(panel.offsetOf(at), offset + 1);
        } else {
            EXPECT_EQ(panel.offsetOf(at), offset);
            EXPECT_EQ(panel.textBetween({}, at), text.left(offset));
            EXPECT_EQ(panel.textBetween(at, panel.end()), text.mid(offset));
        }
    }
    EXPECT_EQ(panel.positionAt(-3), TextPosition{});
    EXPECT_EQ(panel.textBetween(panel.positionAt(text.size() + 10), panel.end()), "");
    EXPECT_EQ(holding("a\n").positionAt(2), holding("a\n").end());
}

TEST(PanelText, PlacesOutsideTheTextAreTheNearestInside) {
    const PanelText panel = holding("ab\ncde\n");
    struct Case {
        TextPosition given;
        TextPosition nearest;
    };
    const std::vector<Case> cases = {
        {{-1, 5}, {0, 0}}, {{0, -2}, {0, 0}}, {{0, 9}, {0, 2}},
        {{1, 3}, {1, 3}},  {{2, 0}, {2, 0}},  {{7, 7}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.line << "," << c.given.column);
        EXPECT_EQ(panel.clamp(c.given), c.nearest);
    }
    EXPECT_EQ(panel.textBetween({0, 9}, {-1, 0}), "ab") << "either way round, clamped";
}

// The selection stays on the characters it was on while lines come in
// above it, a piece runs into its line, and lines go below it.
TEST(PanelText, TheSelectionMovesWithItsLines) {
    struct Case {
        const char* name;
        TextPosition anchor;
        TextPosition cursor;
        QString block;
        int keep;
        QString selected;
    };
    const QString held = "first\r\nsecond\nthird\n";
    const std::vector<Case> cases = {
        {"lines come in above", {0, 2}, {1, 3}, "new\nnewer\n", 100, "rst\r\nsec"},
        {"a piece runs into its first line", {0, 2}, {1, 3}, "new\nha", 100, "rst\r\nsec"},
        {"a piece runs into the line before it", {0, 0}, {0, 5}, "ha", 100, "first"},
        {"the lines below it go", {0, 1}, {1, 2}, "n\n", 3, "irst\r\nse"},
        {"the lines it ends on go", {0, 1}, {2, 3}, "n\n", 3, "irst\r\nsecond\n"},
        {"the lines it is on go", {2, 1}, {3, 2}, "n\n", 2, ""},
        {"selected backwards", {1, 3}, {0, 2}, "new\n", 100, "rst\r\nsec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelText panel = holding(held);
        panel.select(c.anchor, c.cursor);
        panel.prepend(c.block);
        panel.keepNewest(c.keep);
        EXPECT_EQ(panel.selectedText(), c.selected);
        EXPECT_EQ(panel.hasSelection(), !c.selected.isEmpty());
    }
}

TEST(PanelText, ATripleClickSelectsTheLineWithItsLineEnd) {
    const PanelText start = holding("rep 0\r\nenc\nlast");
    struct Case {
        int line;
        QString selected;
    };
    const std::vector<Case> cases = {
        {0, "rep 0\r\n"}, {1, "enc\n"}, {2, "last"}, {3, ""}, {-1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PanelText panel = holding(start.text());
        panel.selectLine(c.line);
        EXPECT_EQ(panel.selectedText(), c.selected);
    }
    PanelText ended = holding("a\nb\n");
    ended.selectLine(1);
    EXPECT_EQ(ended.selectedText(), "b\n");
    EXPECT_EQ(ended.selection().second, ended.end());
}

// What a selection covers of each line, as a paint shows it: the selected
// characters, and the rest of the row where it goes on past the line end.
TEST(PanelText, EachLineKnowsWhatOfItIsSelected) {
    struct Case {
        const char* name;
        TextPosition anchor;
        TextPosition cursor;
        std::vector<std::optional<LineSelection>> lines; // lines 0 to 3
    };
    const std::vector<Case> cases = {
        {"nothing", {1, 2}, {1, 2}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"inside one line",
         {1, 1},
         {1, 3},
         {std::nullopt, LineSelection{1, 3, false}, std::nullopt, std::nullopt}},
        {"across two lines, backwards",
         {2, 2},
         {0, 1},
         {LineSelection{1, 3, true}, LineSelection{0, 4, true}, LineSelection{0, 2, false},
          std::nullopt}},
        {"a line and its end",
         {1, 0},
         {2, 0},
         {std::nullopt, LineSelection{0, 4, true}, LineSelection{0, 0, false}, std::nullopt}},
        {"to the end of the text",
         {2, 1},
         {3, 0},
         {std::nullopt, std::nullopt, LineSelection{1, 5, true}, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelText panel = holding("one\r\ntwo!\nthree\n");
        panel.select(c.anchor, c.cursor);
        for (int line = 0; line < 4; ++line)
            EXPECT_EQ(panel.selectionIn(line), c.lines[size_t(line)]) << "line " << line;
    }
}

TEST(PanelText, ExtendingMovesOnlyTheCursor) {
    PanelText panel = holding("one\ntwo\nthree\n");
    panel.select({1, 1}, {1, 1});
    EXPECT_FALSE(panel.hasSelection());
    panel.extendTo({2, 3});
    EXPECT_EQ(panel.selectedText(), "wo\nthr");
    panel.extendTo({0, 2});
    EXPECT_EQ(panel.selectedText(), "e\nt");
    EXPECT_EQ(panel.anchor(), (TextPosition{1, 1}));
    EXPECT_EQ(panel.selection(), std::make_pair(TextPosition{0, 2}, TextPosition{1, 1}));
}

TEST(PanelText, ReplacingGivesTheOldLinesBackAndDropsTheSelection) {
    PanelText panel = holding(lines(50, "old"));
    panel.select({3, 1}, {9, 2});
    const TextLines old = panel.replace("new\r\n");
    EXPECT_EQ(old.size(), 50u);
    EXPECT_EQ(old.front().text, "old 49");
    EXPECT_EQ(panel.text(), "new\r\n");
    EXPECT_EQ(panel.characterCount(), 5);
    EXPECT_FALSE(panel.hasSelection());
}

// A report replacing a report, as while scanning: the text comes back
// exactly as the new one went in, and a line keeps its layout only where
// the old line at its place had the same characters and the same end.
TEST(PanelText, ALineThatStaysTakesOverItsLayout) {
    struct Case {
        const char* name;
        QString was;
        QString now;
        std::vector<bool> kept; // for each new line
    };
    const std::vector<Case> cases = {
        {"the same report", "a = 1\r\nb = 2\r\n", "a = 1\r\nb = 2\r\n", {true, true}},
        {"a value changed", "a = 1\r\nb = 2\r\nc = 3\r\n", "a = 1\r\nb = 7\r\nc = 3\r\n",
         {true, false, true}},
        {"the same characters, another end", "a\r\nb\r\n", "a\nb\r\n", {false, true}},
        {"a line more", "a\r\n", "a\r\nb\r\n", {true, false}},
        {"a line less", "a\r\nb\r\n", "a\r\n", {true}},
        {"a last line without an end", "a\r\nb", "a\r\nb", {true, true}},
        {"an end added to the last line", "a\r\nb", "a\r\nb\r\n", {true, false}},
        {"a lone CR and empty lines", "a\r\n\n\rb", "a\r\n\n\rc", {true, true, true, false}},
        {"emptied", "a\r\n", "", {}},
        {"from empty", "", "a\r\n", {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelText panel = holding(c.was);
        std::vector<const QTextLayout*> layouts;
        for (const TextLine& line : panel.lines()) {
            line.layout = std::make_unique<QTextLayout>(line.text);
            layouts.push_back(line.layout.get());
        }
        const TextLines old = panel.replace(c.now);
        EXPECT_EQ(old.size(), layouts.size());
        EXPECT_EQ(panel.text(), c.now);
        EXPECT_EQ(panel.characterCount(), c.now.size());
        ASSERT_EQ(size_t(panel.lineCount()), c.kept.size());
        for (int i = 0; i < panel.lineCount(); ++i) {
            const QTextLayout* layout = panel.at(i).layout.get();
            if (c.kept[size_t(i)])
                EXPECT_TRUE(layout && layout == layouts[size_t(i)]) << "line " << i;
            else
                EXPECT_EQ(layout, nullptr) << "line " << i;
        }
    }
}

} // namespace
} // namespace veltrane
