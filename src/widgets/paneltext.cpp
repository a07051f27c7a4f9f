/*
 * Keeps the panel's text as a queue of lines, with a running character count and a selection held
 * as two places. Whole texts and blocks are cut by splitLines(); blocks join at the front and old
 * lines leave at the back, and each such change also corrects the count and both places. Only the
 * last line may lack a line end. Readers clamp the places they are given, so one outside the text
 * becomes the nearest inside it, while offsets are found by adding up line lengths from the top.
 */
#include "widgets/paneltext.h"

#include <algorithm>
#include <vector>

namespace veltrane {

TextLines PanelText::replace(const QString& text) {
    TextLines old;
    old.swap(lines_);
    characters_ = text.size();
    anchor_ = cursor_ = {};
    if (text.isEmpty())
        return old;
    const std::vector<LineSpan> spans = splitLines(text);
    // The last piece is a line only when something follows the last line
    // end.
    const size_t count = spans.back().length > 0 ? spans.size() : spans.size() - 1;
    for (size_t i = 0; i < count; ++i) {
        const LineSpan& span = spans[i];
        const QStringView characters = QStringView(text).mid(span.start, span.length);
        // A report replacing a report: the lines whose values stayed are
        // the same lines, their characters shared and their layouts kept.
        if (i < old.size() && old[i].end == span.end && old[i].text == characters) {
            // Only the layout is moved out; the text stays in the old line too, as the caller
            // still gets that line back.
            TextLine& same = old[i];
            lines_.push_back(
                TextLine{same.text, same.end, std::move(same.layout), same.height, same.plain});
        } else {
            lines_.push_back(TextLine{characters.toString(), span.end, nullptr, 0});
        }
    }
    return old;
}

int PanelText::prepend(const QString& block) {
    if (block.isEmpty())
        return 0;
    const std::vector<LineSpan> spans = splitLines(block);
    const int before = lineCount();
    // The block's last piece runs into the first line, which keeps its end.
    const LineSpan& last = spans.back();
    if (last.length > 0) {
        const QString piece = block.mid(last.start, last.length);
        if (lines_.empty()) {
            lines_.push_front(TextLine{piece, LineEnd::None, nullptr, 0});
        } else {
            const TextLine& first = lines_.front();
            lines_.front().text.prepend(piece);
            first.forgetLayout();
            for (TextPosition* at : {&anchor_, &cursor_})
                if (at->line == 0)
                    at->column += int(piece.size());
        }
    }
    // Skips the last piece, dealt with above, and goes backwards so that the block's first line
    // ends up on top.
    for (auto span = spans.rbegin() + 1; span != spans.rend(); ++span)
        lines_.push_front(TextLine{block.mid(span->start, span->length), span->end, nullptr, 0});
    characters_ += block.size();
    // A selection moves down with the lines it was on.
    if (before > 0)
        for (TextPosition* at : {&anchor_, &cursor_})
            at->line += int(spans.size()) - 1;
    // A piece that joined a line adds none: "a\nb" before "c" gives "a" and "bc", so 1; put into
    // an empty text it gives 2.
    return lineCount() - before;
}

int PanelText::keepNewest(int count) {
    const int dropped = std::max(0, lineCount() - count);
    for (int i = 0; i < dropped; ++i) {
        // Counted before the line goes, since its length is read from the line itself.
        characters_ -= lengthWithEnd(lineCount() - 1);
        lines_.pop_back();
    }
    if (dropped > 0) {
        anchor_ = clamp(anchor_);
        cursor_ = clamp(cursor_);
    }
    return dropped;
}

QString PanelText::line(int index) const {
    if (index < 0 || index >= lineCount())
        return {};
    return at(index).text;
}

QString PanelText::textBetween(TextPosition from, TextPosition to) const {
    if (to < from)
        std::swap(from, to);
    from = clamp(from);
    to = clamp(to);
    QString out;
    if (from == to)
        return out;
    // `to` may be the end of the text, one past the last line; the loop then stops at the last
    // line and still adds its line end.
    const int last = std::min(to.line, lineCount() - 1);
    for (int i = from.line; i <= last; ++i) {
        const TextLine& line = at(i);
        const int start = i == from.line ? from.column : 0;
        const int stop = i == to.line ? to.column : int(line.text.size());
        out += QStringView(line.text).mid(start, std::max(0, stop - start));
        if (i < to.line)
            out += lineEndText(line.end);
    }
    return out;
}

TextPosition PanelText::clamp(TextPosition at) const {
    if (at.line < 0)
        return {};
    if (at.line >= lineCount())
        return end();
    // The parameter hides the method at(), hence `this->`.
    return {at.line, std::clamp(at.column, 0, int(this->at(at.line).text.size()))};
}

qsizetype PanelText::lengthWithEnd(int index) const {
    return at(index).text.size() + lineEndText(at(index).end).size();
}

qsizetype PanelText::offsetOf(TextPosition place) const {
    place = clamp(place);
    qsizetype offset = 0;
    for (int i = 0; i < place.line; ++i)
        offset += lengthWithEnd(i);
    return offset + place.column;
}

// In "ab\r\ncd", offset 2 is {0, 2}, before the line end; offset 3 falls between CR and LF and
// gives {1, 0}, as offset 4 does.
TextPosition PanelText::positionAt(qsizetype offset) const {
    if (offset <= 0)
        return {};
    qsizetype start = 0;
    for (int i = 0; i < lineCount(); ++i) {
        const qsizetype length = at(i).text.size();
        if (offset <= start + length)
            return {i, int(offset - start)};
        start += lengthWithEnd(i);
        if (offset < start)
            return {i + 1, 0};
    }
    return end();
}

void PanelText::select(TextPosition anchor, TextPosition cursor) {
    anchor_ = clamp(anchor);
    cursor_ = clamp(cursor);
}

std::optional<LineSelection> PanelText::selectionIn(int index) const {
    const auto [from, to] = selection();
    // The end of the text counts as a place but has no line to read, so an index there gives
    // nothing.
    if (from == to || index < from.line || index > to.line || index >= lineCount())
        return std::nullopt;
    return LineSelection{index == from.line ? from.column : 0,
                         index == to.line ? to.column : int(at(index).text.size()),
                         index < to.line};
}

void PanelText::selectLine(int index) {
    if (index < 0 || index >= lineCount())
        return;
    anchor_ = {index, 0};
    // A line ended by nothing is the last: the selection stops at its end.
    cursor_ = at(index).end == LineEnd::None ? TextPosition{index, int(at(index).text.size())}
                                             : TextPosition{index + 1, 0};
}

} // namespace veltrane
