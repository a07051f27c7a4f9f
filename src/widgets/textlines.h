#pragma once

#include "encoder/lineend.h"

#include <QString>
#include <QTextLayout>

#include <deque>
#include <memory>

namespace veltrane {

// One line of the data panel: its characters, what ended it, and, while the
// line is on the screen or about to be, how it is laid out at the panel's
// width.
struct TextLine {
    QString text;
    LineEnd end = LineEnd::None;
    // A cache: laying a line out does not change it.
    mutable std::unique_ptr<QTextLayout> layout;
    // The line's height as laid out, in pixels; valid with `layout`.
    mutable qreal height = 0;
    // Whether the line is one row of plain ASCII that the panel draws
    // without laying it out: -1 not known yet, 0 no, 1 yes.
    mutable signed char plain = -1;

    // Its characters changed, or the width or font they are laid out in.
    void forgetLayout() const {
        layout.reset();
        plain = -1;
    }
};

// The panel's lines, top first. Lines come in at the front and go at the
// back; a line stays where it is in memory while others come and go.
using TextLines = std::deque<TextLine>;

} // namespace veltrane
