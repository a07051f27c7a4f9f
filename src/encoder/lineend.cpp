/*
 * Cuts a text into lines without copying it and converts between line ends, their characters and
 * plain integers. A LineEnd holds the character code itself for each single-character end, so a
 * cast is enough there; CrLf and None are the two values that need a case of their own.
 */
#include "encoder/lineend.h"

namespace veltrane {

namespace {

constexpr char16_t kLf = 0x0A;
constexpr char16_t kCr = 0x0D;

// The single characters other than CR and LF that a text widget breaks at.
bool isWidgetBreak(char16_t c) {
    return c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

} // namespace

std::vector<LineSpan> splitLines(QStringView text) {
    std::vector<LineSpan> spans;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Most characters are none of them: one test passes them.
        if (c > kCr && c < 0x2029)
            continue;
        LineEnd end;
        qsizetype width = 1;
        if (c == kLf) {
            end = LineEnd::Lf;
        } else if (c == kCr) {
            const bool pair = i + 1 < text.size() && text[i + 1].unicode() == kLf;
            end = pair ? LineEnd::CrLf : LineEnd::Cr;
            width = pair ? 2 : 1;
        } else if (isWidgetBreak(c)) {
            end = static_cast<LineEnd>(c);
        } else {
            continue;
        }
        spans.push_back({start, i - start, end});
        // For CR LF this also steps over the LF, which would otherwise end a second, empty line:
        // in "a\r\nb" the spans start at 0 and 3.
        i += width - 1;
        start = i + 1;
    }
    spans.push_back({start, text.size() - start, LineEnd::None});
    return spans;
}

QString lineEndText(LineEnd end) {
    switch (end) {
    case LineEnd::None:
        return {};
    case LineEnd::CrLf:
        return QStringLiteral("\r\n");
    case LineEnd::Lf:
    case LineEnd::Cr:
    case LineEnd::ParagraphSeparator:
    case LineEnd::FrameStart:
    case LineEnd::FrameEnd:
        break;
    }
    return QString(QChar(static_cast<char16_t>(end)));
}

LineEnd lineEndFromState(int state) {
    // The enum has int as its fixed underlying type, so casting an unknown state is defined and
    // simply matches no case.
    switch (static_cast<LineEnd>(state)) {
    case LineEnd::Lf:
    case LineEnd::Cr:
    case LineEnd::CrLf:
    case LineEnd::ParagraphSeparator:
    case LineEnd::FrameStart:
    case LineEnd::FrameEnd:
        return static_cast<LineEnd>(state);
    case LineEnd::None:
        break;
    }
    return LineEnd::None;
}

} // namespace veltrane
