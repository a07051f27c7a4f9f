#include "widgets/linelayout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace veltrane {

namespace {

// Lines around the view and at the bottom keep their layouts; beyond this
// many laid out, the others are freed.
constexpr int kLayoutsKept = 600;
constexpr int kLayoutsAroundView = 150;

} // namespace

LineLayout::LineLayout() {
    setFont(QFont());
}

QTextOption LineLayout::textOption() const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

void LineLayout::setFont(const QFont& font) {
    font_ = font;
    // Kerning comes with shaping: only a fixed-pitch font, which has none,
    // looks the same without it.
    if (QFontInfo(font_).fixedPitch())
        font_.setStyleStrategy(
            QFont::StyleStrategy(font_.styleStrategy() | QFont::PreferNoShaping));
    measureRows();
}

bool LineLayout::setView(QSize size) {
    const bool wider = size.width() != view_.width();
    view_ = size;
    return wider;
}

qreal LineLayout::layOut(const TextLine& line) const {
    if (line.layout)
        return line.height;
    // As a plain text widget lays out a paragraph: the leading inside each
    // line, lines one under the other, the margin on either side.
    auto layout = std::make_unique<QTextLayout>(line.text, font_);
    layout->setTextOption(textOption());
    layout->setCacheEnabled(true);
    const qreal rowWidth = width() > 0 ? width() - 2 * kMargin : qreal(INT_MAX);
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(rowWidth);
        row.setPosition(QPointF(kMargin, height));
        height += row.height();
        if (row.leading() < 0)
            height += std::ceil(row.leading());
    }
    layout->endLayout();
    line.layout = std::move(layout);
    line.height = height;
    ++laidOut_;
    return height;
}

bool LineLayout::isPlain(const TextLine& line) const {
    if (rowHeight_ <= 0)
        return false;
    if (line.plain < 0) {
        const auto printable = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; };
        // A character's width short of the row, so that rounding cannot
        // wrap it.
        line.plain = std::all_of(line.text.begin(), line.text.end(), printable) &&
                     (qreal(line.text.size()) + 1) * charAdvance_ <= width() - 2 * kMargin;
    }
    return line.plain > 0;
}

qreal LineLayout::heightOf(const TextLine& line) const {
    return isPlain(line) ? rowHeight_ : layOut(line);
}

void LineLayout::measureRows() {
    rowHeight_ = 0;
    rowFont_ = QRawFont();
    rowInkInside_ = false;
    rowInkNearItsCell_ = false;
    reachOutside_ = int(std::ceil(QFontMetricsF(font_).lineSpacing()));
    if (!QFontInfo(font_).fixedPitch())
        return;
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        ascii += QChar(c);
    QTextLayout sample(ascii, font_);
    sample.setTextOption(textOption());
    sample.beginLayout();
    QTextLine row = sample.createLine();
    row.setLeadingIncluded(true);
    row.setLineWidth(1e6);
    sample.endLayout();
    // Only where every character takes the same width and the row has no
    // leading to place: then a plain line's row is known without laying it
    // out.
    const qreal advance = row.naturalTextWidth() / qreal(ascii.size());
    const QFontMetricsF metrics(font_);
    for (const QChar c : ascii)
        if (std::abs(metrics.horizontalAdvance(c) - advance) > 1e-3)
            return;
    if (row.leading() != 0 || sample.lineCount() != 1)
        return;
    rowHeight_ = row.height();
    rowAscent_ = row.ascent();
    charAdvance_ = advance;

    // The glyphs the row's shaping chose, one a character, each where the
    // advances put it: a plain line is drawn from them without shaping it
    // again at every paint.
    const QList<QGlyphRun> runs = row.glyphRuns();
    if (runs.size() != 1)
        return;
    const QList<quint32> glyphs = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    if (glyphs.size() != ascii.size() || positions.size() != ascii.size())
        return;
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        if (std::abs(positions[i].x() - qreal(i) * advance) > 1e-6)
            return;
    std::copy(glyphs.begin(), glyphs.end(), rowGlyphs_.begin());
    rowFont_ = runs.front().rawFont();
    for (size_t i = 0; i < rowGlyphs_.size(); ++i)
        rowInked_[i] = !rowFont_.pathForGlyph(rowGlyphs_[i]).isEmpty();
    rowInkInside_ = drawsInsideItsRow(ascii);
    rowInkNearItsCell_ = std::all_of(rowGlyphs_.begin(), rowGlyphs_.end(), [&](quint32 glyph) {
        const QRectF ink = rowFont_.boundingRect(glyph);
        return ink.isEmpty() || (ink.left() >= -charAdvance_ && ink.right() <= 2 * charAdvance_);
    });
}

bool LineLayout::drawsInsideItsRow(const QString& text) {
    // The text drawn as a plain line is drawn, a row's height below the top
    // of an image three rows high: nothing may show outside the pixel rows
    // that are the row's alone.
    const int top = int(std::ceil(rowHeight_));
    const int bottom = top + int(std::floor(rowHeight_));
    QImage ink(int(std::ceil(kMargin + qreal(text.size() + 1) * charAdvance_)), 3 * top,
               QImage::Format_ARGB32_Premultiplied);
    ink.fill(Qt::transparent);
    {
        QPainter painter(&ink);
        painter.setFont(font_);
        drawPlain(painter, text, QPointF(kMargin, top + rowAscent_), ink.rect());
        drawQueued(painter);
    }
    for (int y = 0; y < ink.height(); ++y) {
        if (y >= top && y < bottom)
            continue;
        const auto* pixels = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        if (std::any_of(pixels, pixels + ink.width(), [](QRgb pixel) { return qAlpha(pixel); }))
            return false;
    }
    return true;
}

void LineLayout::draw(QPainter& painter, const TextLine& line, qreal y,
                      const std::optional<LineSelection>& selected, const QPalette& palette,
                      QRect clip) {
    if (isPlain(line) && !selected) {
        // Where a laid-out row would put the same glyphs.
        drawPlain(painter, line.text, QPointF(kMargin, y + rowAscent_), clip);
        return;
    }
    QList<QTextLayout::FormatRange> selections;
    if (selected) {
        QTextCharFormat format;
        format.setBackground(palette.brush(QPalette::Highlight));
        format.setForeground(palette.brush(QPalette::HighlightedText));
        if (selected->to > selected->from)
            selections.append({selected->from, selected->to - selected->from, format});
        // A selected line end shows as the rest of the row selected.
        if (selected->lineEnd) {
            format.setProperty(QTextFormat::FullWidthSelection, true);
            selections.append({int(line.text.size()), 1, format});
        }
    }
    drawQueued(painter);
    layOut(line);
    line.layout->draw(&painter, QPointF(0, y), selections, clip);
}

void LineLayout::drawPlain(QPainter& painter, const QString& text, QPointF at, QRect clip) {
    if (!rowFont_.isValid()) {
        painter.drawText(at, text);
        return;
    }
    // Only the glyphs whose ink can reach the clip: those whose cell is
    // within a cell of it, where no glyph reaches further.
    qsizetype from = 0;
    qsizetype to = text.size();
    if (rowInkNearItsCell_ && !clip.isNull()) {
        from = std::max<qsizetype>(0, qsizetype(std::floor((clip.left() - at.x()) / charAdvance_)) - 1);
        to = std::min(to, qsizetype(std::ceil((clip.right() + 1 - at.x()) / charAdvance_)) + 1);
    }
    // Each glyph where the line's own run would put it: Qt adds a run's
    // position to each glyph's, in this order.
    for (qsizetype i = from; i < to; ++i) {
        const size_t c = text[i].unicode() - 0x20u;
        if (!rowInked_[c])
            continue;
        glyphs_.push_back(rowGlyphs_[c]);
        positions_.emplace_back(at.x() + qreal(i) * charAdvance_, at.y());
    }
}

void LineLayout::drawQueued(QPainter& painter) {
    if (glyphs_.empty())
        return;
    QGlyphRun run;
    run.setRawFont(rowFont_);
    run.setRawData(glyphs_.data(), positions_.data(), int(glyphs_.size()));
    painter.drawGlyphRun(QPointF(0, 0), run);
    glyphs_.clear();
    positions_.clear();
}

qreal LineLayout::firstLineY(int top) const {
    // A plain text widget leaves its margin above the text only while the
    // view is at the top.
    return top == 0 ? kMargin : 0;
}

qreal LineLayout::lineY(const TextLines& lines, int top, int index) const {
    qreal y = firstLineY(top);
    for (int i = top; i < int(lines.size()) && y <= height(); ++i) {
        if (i == index)
            return y;
        y += heightOf(lines[size_t(i)]);
    }
    return -1;
}

int LineLayout::lineAt(const TextLines& lines, int top, QPoint point) const {
    if (point.y() < 0 || point.y() >= height())
        return -1;
    const TextPosition at = positionAt(lines, top, point);
    const qreal y = at.line < int(lines.size()) ? lineY(lines, top, at.line) : -1;
    if (y < 0 || point.y() < y)
        return -1;
    return at.line;
}

TextPosition LineLayout::positionAt(const TextLines& lines, int top, QPoint point) const {
    const int n = int(lines.size());
    if (n == 0)
        return {};
    qreal y = firstLineY(top);
    if (point.y() < y)
        return {top, 0};
    for (int i = top; i < n && y <= height(); ++i) {
        const TextLine& line = lines[size_t(i)];
        const qreal lineHeight = heightOf(line);
        if (point.y() < y + lineHeight) {
            layOut(line);
            const QTextLayout& layout = *line.layout;
            for (int r = 0; r < layout.lineCount(); ++r) {
                const QTextLine row = layout.lineAt(r);
                if (point.y() < y + row.y() + row.height() || r == layout.lineCount() - 1)
                    return {i, row.xToCursor(point.x())};
            }
        }
        y += lineHeight;
    }
    return {n, 0};
}

QRect LineLayout::characterRect(const TextLines& lines, int top, TextPosition at) const {
    const qreal y = at.line < int(lines.size()) ? lineY(lines, top, at.line) : -1;
    if (y < 0)
        return {};
    const TextLine& line = lines[size_t(at.line)];
    layOut(line);
    const QTextLine row = line.layout->lineForTextPosition(at.column);
    const qreal x = row.cursorToX(at.column);
    const qreal next = at.column < line.text.size() ? row.cursorToX(at.column + 1) : x;
    return QRectF(x, y + row.y(), next - x, row.height()).toAlignedRect();
}

int LineLayout::bottomPage(const TextLines& lines) const {
    // The last lines whose rows end above the bottom margin.
    const qreal room = height() - kMargin - 1;
    qreal used = 0;
    int fit = 0;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        used += heightOf(*line);
        if (used > room && fit > 0)
            break;
        ++fit;
    }
    return std::max(1, fit);
}

QRegion LineLayout::rowsThatDiffer(const TextLines& now, const TextLines& was) const {
    QRegion changed;
    qreal y = firstLineY(0);
    for (size_t i = 0; y <= height() && (i < now.size() || i < was.size()); ++i) {
        // The same characters at the same place look the same, and lines
        // that reach into their rows are drawn again with them.
        if (i < now.size() && i < was.size() && now[i].text == was[i].text) {
            // The new line holds the layout, if either has one.
            y += heightOf(now[i]);
            continue;
        }
        const bool nowInside = i >= now.size() || staysInItsRows(now[i]);
        const bool wasInside = i >= was.size() || staysInItsRows(was[i]);
        if (i >= now.size() || i >= was.size() || !nowInside || !wasInside ||
            heightOf(now[i]) != heightOf(was[i])) {
            // A line that may draw outside its rows reaches the one above.
            const int reach = nowInside && wasInside ? 0 : reachOutside();
            const int from = int(std::floor(y)) - reach;
            changed += QRect(0, from, width(), height() - from);
            break;
        }
        const qreal rows = heightOf(now[i]);
        changed += isPlain(now[i]) && isPlain(was[i]) && rowInkNearItsCell_
                       ? cellsThatDiffer(now[i].text, was[i].text, y)
                       : QRectF(0, y, width(), rows).toAlignedRect();
        y += rows;
    }
    return changed;
}

int LineLayout::inkRight(const TextLines& lines, qreal rows) const {
    if (!rowInkNearItsCell_)
        return width();
    qsizetype longest = 0;
    qreal y = 0;
    for (size_t i = 0; i < lines.size() && y < rows; ++i) {
        if (!isPlain(lines[i]))
            return width();
        longest = std::max(longest, lines[i].text.size());
        y += rowHeight_;
    }
    return std::min(width(), int(std::ceil(cellLeft(longest + kInkCells))));
}

QRect LineLayout::cellsThatDiffer(const QString& now, const QString& was, qreal y) const {
    const qsizetype shorter = std::min(now.size(), was.size());
    qsizetype first = 0;
    while (first < shorter && now[first] == was[first])
        ++first;
    const qsizetype end = std::max(now.size(), was.size());
    const qreal left = cellLeft(first - kInkCells);
    const qreal right = cellLeft(end + kInkCells);
    return QRectF(left, y, right - left, rowHeight_).toAlignedRect() & QRect(0, 0, width(), INT_MAX);
}

void LineLayout::forget(const TextLines& lines) {
    for (const TextLine& line : lines)
        line.forgetLayout();
    laidOut_ = 0;
}

void LineLayout::trim(const TextLines& lines, int top) {
    if (laidOut_ <= kLayoutsKept)
        return;
    const int n = int(lines.size());
    const int keepFrom = std::max(0, top - kLayoutsAroundView);
    const int keepTo = std::min(n, top + 2 * kLayoutsAroundView);
    const int bottomFrom = std::max(0, n - kLayoutsAroundView);
    laidOut_ = 0;
    for (int i = 0; i < n; ++i) {
        const TextLine& line = lines[size_t(i)];
        if (!line.layout)
            continue;
        if ((i >= keepFrom && i < keepTo) || i >= bottomFrom)
            ++laidOut_;
        else
            line.layout.reset();
    }
}

} // namespace veltrane
