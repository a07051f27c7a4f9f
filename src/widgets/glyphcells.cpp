#include "widgets/glyphcells.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace veltrane {

namespace {

// Qt places glyphs in 64ths of a pixel.
constexpr int kFractionBits = 6;
constexpr int kFractions = 1 << kFractionBits;

// A glyph narrower than this is kept with background after its ink up to
// this width, and copied whole: a copy of a known size is a few moves, not
// a call.
constexpr int kCopied = 8;

const QRgb* row(const QImage& image, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

QRgb* row(QImage& image, int y) {
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

} // namespace

bool GlyphCells::takesFormat(QImage::Format format) {
    // Four bytes a pixel, which a row copies as they are.
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

void GlyphCells::setLook(const Look& look) {
    if (look == look_ && !cells_.empty())
        return;
    look_ = look;
    failed_ = false;
    cells_.assign(size_t(kCharacters) * kFractions, Cell{});
    pixels_.clear();
    placed_.clear();
    if (!takesFormat(look.format) || look.rowHeight <= 0 || look.advance <= 0 ||
        !look.font.isValid()) {
        failed_ = true;
        return;
    }
    // Room for a glyph two advances either side of its pen, and a row and an
    // ascent above and below its row: ink that reaches the edges may have
    // been cut off.
    scratch_ = QImage(2 * sideRoom() + 1, 2 * topRoom() + look.rowHeight, look.format);
    QPainter painter(&scratch_);
    painter.fillRect(scratch_.rect(), look.background);
    painter.end();
    background_ = row(scratch_, 0)[0];
}

bool GlyphCells::usable() const {
    return !failed_ && !cells_.empty();
}

int GlyphCells::sideRoom() const {
    return 2 * int(std::ceil(look_.advance)) + 2;
}

int GlyphCells::topRoom() const {
    return look_.rowHeight + int(std::ceil(std::abs(look_.ascent))) + 1;
}

GlyphCells::Cell& GlyphCells::cell(int character, int fraction) {
    Cell& found = cells_[size_t(character) * kFractions + size_t(fraction)];
    if (found.state == State::Unknown)
        draw(found, character, fraction);
    return found;
}

void GlyphCells::draw(Cell& cell, int character, int fraction) {
    // The glyph over the background, its pen in the middle, as the row's
    // painter would draw it.
    const int height = look_.rowHeight;
    const int pen = sideRoom();
    const int top = topRoom();
    QPainter painter(&scratch_);
    painter.fillRect(scratch_.rect(), look_.background);
    painter.setPen(look_.text);
    const quint32 glyph = look_.glyphs[size_t(character)];
    const QPointF at(pen + qreal(fraction) / kFractions, top + look_.ascent);
    QGlyphRun run;
    run.setRawFont(look_.font);
    run.setRawData(&glyph, &at, 1);
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.end();

    int left = INT_MAX;
    int right = INT_MIN;
    for (int y = 0; y < scratch_.height(); ++y) {
        const QRgb* pixels = row(scratch_, y);
        for (int x = 0; x < scratch_.width(); ++x) {
            if (pixels[x] == background_)
                continue;
            const bool inRow = y >= top && y < top + height;
            const bool inside = x > 0 && x < scratch_.width() - 1;
            if (!inRow || !inside) {
                cell.state = State::Unfit;
                return;
            }
            left = std::min(left, x);
            right = std::max(right, x + 1);
        }
    }
    cell.state = State::Drawn;
    if (left > right)
        return; // no ink: the space
    cell.left = left - pen;
    cell.width = right - left;
    cell.stride = std::max(cell.width, kCopied);
    cell.pixels = pixels_.size();
    for (int y = top; y < top + height; ++y) {
        pixels_.insert(pixels_.end(), row(scratch_, y) + left, row(scratch_, y) + right);
        pixels_.insert(pixels_.end(), size_t(cell.stride - cell.width), background_);
    }
}

GlyphCells::Row GlyphCells::compose(const QString& text, qreal x, int top) {
    if (!usable())
        return Row::Unfit;
    placed_.clear();
    bool checked = true;
    int inkEnd = INT_MIN;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int character = int(text[i].unicode()) - 0x20;
        if (character < 0 || character >= kCharacters)
            return Row::Unfit;
        // Where the row's painter puts the glyph, in 64ths of a pixel.
        const qint64 at = qRound64((x + qreal(i) * look_.advance) * kFractions);
        Cell& found = cell(character, int(at & (kFractions - 1)));
        if (found.state == State::Unfit)
            return Row::Unfit;
        if (found.width == 0)
            continue;
        const int column = int(at >> kFractionBits) + found.left;
        if (column < inkEnd)
            return Row::Unfit; // its ink meets the glyph before's
        inkEnd = column + found.width;
        placed_.push_back({&found, column});
        checked = checked && found.state == State::Checked;
    }
    if (placed_.empty()) {
        area_ = QRect();
        ++rowsCopied_;
        return Row::Ready;
    }
    const int height = look_.rowHeight;
    const int start = placed_.front().column;
    area_ = QRect(start, top, inkEnd - start, height);
    // Room for the background a narrow glyph's copy brings past its ink.
    const int room = area_.width() + kCopied;
    if (strip_.width() < room || strip_.height() != height || strip_.format() != look_.format)
        strip_ = QImage(std::max(room, 2 * strip_.width()), height, look_.format);
    for (int y = 0; y < height; ++y) {
        QRgb* pixels = row(strip_, y);
        std::fill(pixels, pixels + area_.width(), background_);
        // Left to right: the background a copy brings past its ink falls
        // where the glyphs after it go, or on background.
        for (const Placed& glyph : placed_) {
            const Cell& cell = *glyph.cell;
            QRgb* to = pixels + (glyph.column - start);
            const QRgb* from = pixels_.data() + cell.pixels + size_t(y * cell.stride);
            if (cell.stride == kCopied)
                std::memcpy(to, from, kCopied * sizeof(QRgb));
            else
                std::memcpy(to, from, size_t(cell.width) * sizeof(QRgb));
        }
    }
    if (!checked)
        return Row::Unchecked;
    ++rowsCopied_;
    return Row::Ready;
}

void GlyphCells::check(const QImage& picture, QRect area) {
    if (area.size() != area_.size() || area.isEmpty() || !picture.rect().contains(area) ||
        picture.format() != look_.format)
        return;
    for (int y = 0; y < area.height(); ++y) {
        if (std::memcmp(row(picture, area.top() + y) + area.left(), row(strip_, y),
                        size_t(area.width()) * sizeof(QRgb)) != 0) {
            failed_ = true;
            return;
        }
    }
    for (const Placed& glyph : placed_)
        glyph.cell->state = State::Checked;
}

} // namespace veltrane
