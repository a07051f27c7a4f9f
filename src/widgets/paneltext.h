#pragma once

#include "widgets/textlines.h"

#include <QString>

#include <compare>
#include <optional>
#include <utility>

namespace veltrane {

// A place in the panel's text: a line (0 at the top) and a character in it
// (its length: the end of the line, before the line end). {lineCount(), 0}
// is the end of the text, after the last line end.
struct TextPosition {
    int line = 0;
    int column = 0;
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// The part of one line a selection covers: its characters from `from` to
// `to`, and whether it goes on past the line's end.
struct LineSelection {
    int from = 0;
    int to = 0;
    bool lineEnd = false;
    friend bool operator==(const LineSelection&, const LineSelection&) = default;
};

// What the data panel holds, without the widget: its lines, newest on top,
// each with the characters that ended it, so the text comes back exactly as
// it went in; and the selection, which moves with the lines it is on.
//
// Lines come in at the top (the encoder's newest first) and go at the
// bottom: neither touches the lines between, so the cost does not grow with
// what is held.
class PanelText {
public:
    // Puts the lines of `text` in place of all there were and gives the old
    // ones back, for the caller to free when it suits. A line with the
    // characters and the end of the old line at its place takes over its
    // layout: the old one keeps its characters but no longer its layout.
    // The selection goes.
    [[nodiscard]] TextLines replace(const QString& text);

    // Puts `block` in front of the text; a last piece of it without a line
    // end runs into the present first line. Gives how many lines it added.
    int prepend(const QString& block);

    // Drops the oldest lines beyond `count`; a selection keeps what is left
    // of it. Gives how many went.
    int keepNewest(int count);

    int lineCount() const { return int(lines_.size()); }
    // Line `index`, which must exist.
    const TextLine& at(int index) const { return lines_[size_t(index)]; }
    const TextLines& lines() const { return lines_; }
    // The characters of line `index` without its line end; empty past the
    // last line.
    QString line(int index) const;

    // The text exactly as it was put in.
    QString text() const { return textBetween({}, end()); }
    // The characters from one place to the other (either way round), line
    // ends included where it passes them.
    QString textBetween(TextPosition from, TextPosition to) const;
    // How many characters text() has.
    qsizetype characterCount() const { return characters_; }
    TextPosition end() const { return {lineCount(), 0}; }
    // The nearest place in the text.
    TextPosition clamp(TextPosition at) const;

    // Places as counts of characters from the start of text(), and back. An
    // offset inside a line end of two characters (between CR and LF) is the
    // start of the next line.
    qsizetype offsetOf(TextPosition at) const;
    TextPosition positionAt(qsizetype offset) const;

    // The selection runs from its anchor to its cursor; it is empty when
    // they meet.
    TextPosition anchor() const { return anchor_; }
    TextPosition cursor() const { return cursor_; }
    void select(TextPosition anchor, TextPosition cursor);
    // Moves the cursor only, as a drag or a Shift+click does.
    void extendTo(TextPosition at) { cursor_ = clamp(at); }
    // Selects line `index` with its line end, as a triple click does.
    void selectLine(int index);
    bool hasSelection() const { return anchor_ != cursor_; }
    // The selection's first and last place.
    std::pair<TextPosition, TextPosition> selection() const {
        return std::minmax(anchor_, cursor_);
    }
    QString selectedText() const { return textBetween(anchor_, cursor_); }
    // What the selection covers of line `index`; nothing where it misses
    // the line or is empty.
    std::optional<LineSelection> selectionIn(int index) const;

private:
    // Characters of line `index` with its line end.
    qsizetype lengthWithEnd(int index) const;

    TextLines lines_;
    qsizetype characters_ = 0;
    TextPosition anchor_;
    TextPosition cursor_;
};

} // namespace veltrane
