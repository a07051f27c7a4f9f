/*
 * Checks how a text is cut into lines and how each line's end is kept. splitLines() gives spans of
 * start, length and end, and the last span has the end None, even when it is empty. The texts are
 * then rebuilt from the spans, with each end passed through its stored number and back.
 */
#include "encoder/lineend.h"
#include "tests/unit/encoder/textprinter.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace veltrane {

// Stands in the namespace of LineSpan, outside the unnamed one, so that GoogleTest finds it by
// argument-dependent lookup and prints readable spans on a failure.
void PrintTo(const LineSpan& span, std::ostream* os) {
    *os << "{" << span.start << ", " << span.length << ", " << static_cast<int>(span.end) << "}";
}

namespace {

struct SplitCase {
    QString text;
    std::vector<LineSpan> spans;
};

TEST(LineEnd, SplitTable) {
    using enum LineEnd;
    const std::vector<SplitCase> cases = {
        {"", {{0, 0, None}}},
        {"abc", {{0, 3, None}}},
        {"abc\n", {{0, 3, Lf}, {4, 0, None}}},
        {"abc\r\n", {{0, 3, CrLf}, {5, 0, None}}},
        {"abc\r", {{0, 3, Cr}, {4, 0, None}}},
        {"a\rb", {{0, 1, Cr}, {2, 1, None}}},
        {"\n\r", {{0, 0, Lf}, {1, 0, Cr}, {2, 0, None}}},
        {"\r\r\n\n", {{0, 0, Cr}, {1, 0, CrLf}, {3, 0, Lf}, {4, 0, None}}},
        {"x\r\ny\nz", {{0, 1, CrLf}, {3, 1, Lf}, {5, 1, None}}},
        {QString("p") + QChar(0x2029) + "q", {{0, 1, ParagraphSeparator}, {2, 1, None}}},
        {QString(QChar(0xFDD0)) + QChar(0xFDD1),
         {{0, 0, FrameStart}, {1, 0, FrameEnd}, {2, 0, None}}},
        // Characters the widget keeps inside a line are not line ends.
        {QString("a") + QChar(0x2028) + QChar(0x85) + QChar(0x0B) + QChar(0x0C), {{0, 5, None}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitLines(c.text), c.spans);
    }
}

// Joining the spans with their ends gives the text back, and a line end
// stored as a block's state reads back as itself.
TEST(LineEnd, SpansAndEndsRebuildTheText) {
    const QString text =
        QString("rep 0\r\nenc\n\nmid\rdle\r") + QChar(0x2029) + QChar(0xFF) + "end";
    QString rebuilt;
    for (const LineSpan& span : splitLines(text)) {
        rebuilt += text.mid(span.start, span.length);
        rebuilt += lineEndText(lineEndFromState(static_cast<int>(span.end)));
    }
    EXPECT_EQ(rebuilt, text);
}

TEST(LineEnd, ForeignStatesCountAsNoEnd) {
    // Qt gives -1 for a block whose state was never set, and 0xFDD2 lies just past the FrameEnd
    // character 0xFDD1.
    for (int state : {-1, 0, 1, 0x0C, 0x0A0D, 0xFDD2})
        EXPECT_EQ(lineEndFromState(state), LineEnd::None) << state;
}

} // namespace
} // namespace veltrane
