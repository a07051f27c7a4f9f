#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace veltrane {

// The characters that ended a line. A text widget keeps only "a new line
// starts here" and turns a carriage return, a CR LF pair and a line feed
// alike into that; the panel keeps which one it was beside each line so its
// text comes back exactly as it went in. The widget's own break characters
// are kept the same way, so no text at all can lose a character.
enum class LineEnd : int {
    None = -1, // the last line of a text: nothing ended it
    Lf = 0x0A,
    Cr = 0x0D,
    CrLf = 0x0D0A,
    ParagraphSeparator = 0x2029,
    FrameStart = 0xFDD0,
    FrameEnd = 0xFDD1,
};

// One line of a text: `length` characters from `start`, then its end.
struct LineSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    LineEnd end = LineEnd::None;

    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// Splits a text where the text widget would start a new line. There is
// always one span more than line ends, the last one ended by nothing (and
// empty when the text ends with a line end).
std::vector<LineSpan> splitLines(QStringView text);

// The characters of a line end ("" for None).
QString lineEndText(LineEnd end);

// A line end read back from a text block's user state; anything that is not
// one of ours counts as no line end.
LineEnd lineEndFromState(int state);

} // namespace veltrane
