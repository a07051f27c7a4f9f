#pragma once

#include "widgets/paneltext.h"
#include "widgets/textlines.h"

#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QTextOption>

#include <array>
#include <optional>
#include <vector>

class QPainter;
class QPalette;

namespace veltrane {

// How the data panel lays its lines out: each as a plain text widget lays
// out a paragraph at the same width and in the same font, so they look the
// same to the pixel; but only the lines that are shown, and a line of plain
// ASCII that fits one row of a fixed-pitch font not at all.
//
// The board's text is plain Latin: in a fixed-pitch font, as the console
// gives it, lines are laid out without the shaping that scripts such as
// Arabic need (QFont::PreferNoShaping). Latin text looks the same to the
// pixel, and laying out and painting a line costs less. A proportional font
// keeps its shaping, which also gives it its kerning.
class LineLayout {
public:
    LineLayout();

    // The space between the text and the panel's edges, as a plain text
    // widget leaves it.
    static constexpr qreal kMargin = 4;

    // The panel's font. Measures a row of it; the lines' layouts must then
    // be forgotten (forget()).
    void setFont(const QFont& font);
    // The font lines are laid out and drawn in.
    const QFont& font() const { return font_; }
    // The view lines are shown in (the panel's viewport): lines are laid
    // out at its width, which when it changes leaves the lines' layouts to
    // be forgotten (forget()). Gives whether the width changed.
    bool setView(QSize size);
    int width() const { return view_.width(); }
    int height() const { return view_.height(); }

    // Lays `line` out if it is not yet; gives its height.
    qreal layOut(const TextLine& line) const;
    // The line's height, without laying it out where it is plain.
    qreal heightOf(const TextLine& line) const;
    // Whether `line` is printable ASCII only, in one row of a fixed-pitch
    // font whose rows have been measured.
    bool isPlain(const TextLine& line) const;
    // Whether no pixel of `line` falls outside its own rows. Plain lines in
    // a font whose ASCII stays in its row do not reach out; any other line
    // may (an accent on a capital stands above the row), by at most
    // reachOutside().
    bool staysInItsRows(const TextLine& line) const { return isPlain(line) && rowInkInside_; }
    int reachOutside() const { return reachOutside_; }

    // Draws `line`, its top `y` pixels down the view, with the part of it
    // that is selected in the palette's colours of a selection; within
    // `clip`. Lines are drawn top to bottom, as a text widget draws them; a
    // paint ends with drawQueued().
    void draw(QPainter& painter, const TextLine& line, qreal y,
              const std::optional<LineSelection>& selected, const QPalette& palette, QRect clip);
    void drawQueued(QPainter& painter);

    // Where lines stand in the view, its top line `top`, in pixels from the
    // view's top: the first, line `index` (-1 where it is not in view).
    qreal firstLineY(int top) const;
    qreal lineY(const TextLines& lines, int top, int index) const;
    // The line shown at `point` in the view, or -1 where there is none.
    int lineAt(const TextLines& lines, int top, QPoint point) const;
    // The place in the text nearest `point` in the view.
    TextPosition positionAt(const TextLines& lines, int top, QPoint point) const;
    // Where the character at `at` is shown; null where it is not in view.
    QRect characterRect(const TextLines& lines, int top, TextPosition at) const;
    // As a plain text widget counts them: how many of the last lines fit in
    // the view, at least one. It is the scroll bar's page.
    int bottomPage(const TextLines& lines) const;

    // What of the view changes when `now` takes the place of `was`, both
    // shown from their top line. A line in one row of its own, at the place
    // of one of the same height, looks the same when its characters are the
    // same, and a plain one changes only from its first changed character
    // on; from the first line that may reach beyond its rows or moves those
    // below it, everything below changes.
    QRegion rowsThatDiffer(const TextLines& now, const TextLines& was) const;

    // How far from the view's left edge the lines from the first down to
    // `rows` pixels below the first line's top may put ink (the partly shown
    // last included): two cells past the longest where every one is plain
    // in a font whose glyphs stay near their cells, else the view's width.
    int inkRight(const TextLines& lines, qreal rows) const;

    // Forgets how every line is laid out.
    void forget(const TextLines& lines);
    // Frees the layouts of lines far from the view, whose top line is `top`,
    // once many are held.
    void trim(const TextLines& lines, int top);

private:
    QTextOption textOption() const;
    // Where cell `cell` of a plain line starts, from the view's left edge.
    qreal cellLeft(qsizetype cell) const { return kMargin + qreal(cell) * charAdvance_; }
    // The cells either side of a plain line's characters that their ink may
    // reach where rowInkNearItsCell_: a glyph reaches at most one cell past
    // its own, and the other takes up what hinting and smoothing may add.
    static constexpr qsizetype kInkCells = 2;
    // Of a plain line `was` that becomes `now`, at `y`: the cells from the
    // first character that differs to the end of the longer, with a margin
    // that holds what the glyphs' ink may reach of their neighbours.
    QRect cellsThatDiffer(const QString& now, const QString& was, qreal y) const;
    // Draws a plain line with its baseline's start at `at`, within `clip`:
    // at once when the row has no glyphs of its own, otherwise with the next
    // drawQueued(), so that the plain lines of a paint go in one glyph run.
    void drawPlain(QPainter& painter, const QString& text, QPointF at, QRect clip);
    void measureRows();
    // Whether `text`, printable ASCII in the measured row, draws only
    // inside its row's pixels.
    bool drawsInsideItsRow(const QString& text);

    QFont font_;
    QSize view_{-1, -1};
    mutable int laidOut_ = 0;
    // One row of plain ASCII in the font, as a plain text widget lays it
    // out: its height, where its baseline falls, and each character's
    // advance. Zero height: lines are always laid out.
    qreal rowHeight_ = 0;
    qreal rowAscent_ = 0;
    qreal charAdvance_ = 0;
    // The glyph the row shows for each character from ' ' to '~', in the
    // font it takes them from; no font when the row does not draw one glyph
    // a character from a single font (plain lines are then drawn as text).
    QRawFont rowFont_;
    std::array<quint32, 0x7F - 0x20> rowGlyphs_{};
    // Whether the glyph has an outline: one without (the space) puts no
    // pixel anywhere, and is left out of what is drawn.
    std::array<bool, 0x7F - 0x20> rowInked_{};
    // Every glyph of the row draws inside the row's height.
    bool rowInkInside_ = false;
    // No glyph's outline reaches more than a cell past its own cell: a
    // plain line that changes is painted again from the characters that
    // changed on, not the whole row.
    bool rowInkNearItsCell_ = false;
    int reachOutside_ = 0;
    // The glyphs of the plain lines queued at a paint, and where they go.
    std::vector<quint32> glyphs_;
    std::vector<QPointF> positions_;
};

} // namespace veltrane
