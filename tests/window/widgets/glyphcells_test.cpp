#include "widgets/glyphcells.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <vector>

namespace veltrane {
namespace {

const QColor kBackground(255, 255, 255);

QFont monospace(int pixels) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixels);
    return font;
}

QString everyCharacter() {
    QString text;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        text += QChar(c);
    return text;
}

// A look for rows in `font`, as the data panel gives it.
GlyphCells::Look lookOf(const QFont& font, QImage::Format format,
                        const QColor& text = QColor(0, 0, 0)) {
    GlyphCells::Look look;
    look.font = QRawFont::fromFont(font);
    const QList<quint32> glyphs = look.font.glyphIndexesForString(everyCharacter());
    std::copy(glyphs.begin(), glyphs.end(), look.glyphs.begin());
    const QFontMetricsF metrics(font);
    look.advance = metrics.horizontalAdvance(QLatin1Char('M'));
    look.ascent = metrics.ascent();
    look.rowHeight = int(std::ceil(metrics.height()));
    look.text = text;
    look.background = kBackground;
    look.format = format;
    return look;
}

// What Qt draws of `text` in `look` over the background: each glyph a run's
// position apart, the first one's pen at `x`, the row's top at `top`.
QImage drawnByQt(const GlyphCells::Look& look, const QString& text, qreal x, int top) {
    QImage picture(int(x + (text.size() + 4) * look.advance), top + 3 * look.rowHeight,
                   look.format);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), look.background);
    painter.setPen(look.text);
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
    for (qsizetype i = 0; i < text.size(); ++i) {
        glyphs.push_back(look.glyphs[size_t(text[i].unicode() - 0x20)]);
        positions.emplace_back(x + qreal(i) * look.advance, top + look.ascent);
    }
    QGlyphRun run;
    run.setRawFont(look.font);
    run.setRawData(glyphs.data(), positions.data(), int(glyphs.size()));
    painter.drawGlyphRun(QPointF(0, 0), run);
    return picture;
}

// The row last put together, as it would land on a picture of the
// background the size and format of `like`.
QImage putTogether(const GlyphCells& cells, const QImage& like) {
    QImage picture(like.size(), like.format());
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), kBackground);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(cells.area().topLeft(), cells.strip(),
                      QRect(QPoint(0, 0), cells.area().size()));
    return picture;
}

// Every printable character with a space after it: wide glyphs (W, @, %)
// meet their neighbours' ink at some fractions of a pixel, but not across a
// space.
QString everyCharacterSpaced() {
    QString text;
    for (const QChar c : everyCharacter())
        text += c + QLatin1Char(' ');
    return text;
}

// The rows put together are Qt's own pixels, in the console's font at its
// sizes and a larger one, at whole and fractional pens, in the formats a
// window's picture comes in: every printable character, and the board's
// lines, which in the console's font at the panel's pen (4 px in) are not
// left to Qt. Before Qt drew a row of them, the glyphs are not copied.
TEST(GlyphCells, RowsPutTogetherAreQtsOwnPixels) {
    struct Row {
        const char* name;
        QString text;
        bool mayBeUnfit; // glyphs that may meet their neighbours' ink
    };
    const std::vector<Row> rows = {
        {"a board line", QStringLiteral("LINE 00000042 abcdefghijklmnopqr"), true},
        {"an encoder line", QStringLiteral("ENC 000123 X=+000042 Y=-000017"), true},
        {"every printable character", everyCharacterSpaced(), false},
    };
    for (const int pixels : {11, 13, 16}) {
        for (const QImage::Format format :
             {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            for (const qreal x : {4.0, 4.3, 7.59375}) {
                for (const Row& row : rows) {
                    SCOPED_TRACE(testing::Message() << pixels << " px, format " << int(format)
                                                    << ", pen at " << x << ", " << row.name);
                    const GlyphCells::Look look = lookOf(monospace(pixels), format);
                    GlyphCells cells;
                    cells.setLook(look);
                    const int top = 5;
                    const QImage qt = drawnByQt(look, row.text, x, top);

                    const GlyphCells::Row first = cells.compose(row.text, x, top);
                    const bool inThePanel = x == 4.0 && (pixels == 11 || pixels == 13);
                    if (row.mayBeUnfit && !inThePanel && first == GlyphCells::Row::Unfit)
                        continue;
                    ASSERT_EQ(first, GlyphCells::Row::Unchecked);
                    EXPECT_EQ(putTogether(cells, qt), qt);
                    cells.check(qt, cells.area());
                    ASSERT_TRUE(cells.usable());

                    ASSERT_EQ(cells.compose(row.text, x, top), GlyphCells::Row::Ready);
                    EXPECT_EQ(putTogether(cells, qt), qt);
                    // The same glyphs a whole number of pixels further on.
                    ASSERT_EQ(cells.compose(row.text, x + 3, top + 17), GlyphCells::Row::Ready);
                    EXPECT_EQ(putTogether(cells, qt),
                              drawnByQt(look, row.text, x + 3, top + 17).copy(qt.rect()));
                }
            }
        }
    }
}

// A row whose glyphs would reach outside its pixel rows or into each other's
// ink, or that holds a character the cells do not keep, is left to Qt.
TEST(GlyphCells, RowsThatCannotBeCopiedAreLeftToQt) {
    const GlyphCells::Look look = lookOf(monospace(11), QImage::Format_RGB32);
    GlyphCells::Look crowded = look;
    crowded.advance = 2;
    GlyphCells::Look lowRow = look;
    lowRow.rowHeight = 4;
    struct Case {
        const char* name;
        GlyphCells::Look look;
        QString text;
    };
    const std::vector<Case> cases = {
        {"glyphs closer than their ink is wide", crowded, QStringLiteral("WWW")},
        {"ink below a row too low for it", lowRow, QStringLiteral("Hg")},
        {"a letter past ASCII", look, QStringLiteral("caf\u00e9")},
        {"a control character", look, QStringLiteral("a\tb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlyphCells cells;
        cells.setLook(c.look);
        EXPECT_EQ(cells.compose(c.text, 4, 0), GlyphCells::Row::Unfit);
        EXPECT_TRUE(cells.usable());
    }
}

// Copies are trusted only as far as Qt's own drawing confirms them: a row
// that differs turns copying off for that look, one Qt drew only in part
// confirms nothing, and a new look (another text colour) starts again
// rather than copying glyphs drawn in the old one.
TEST(GlyphCells, OnlyRowsQtConfirmedAreCopied) {
    const QString text = QStringLiteral("LINE 00000042 abcdefghijklmnopqr");
    const GlyphCells::Look black = lookOf(monospace(11), QImage::Format_RGB32);
    const GlyphCells::Look red = lookOf(monospace(11), QImage::Format_RGB32, QColor(200, 0, 0));
    const QImage qt = drawnByQt(black, text, 4, 0);
    GlyphCells cells;
    cells.setLook(black);

    ASSERT_EQ(cells.compose(text, 4, 0), GlyphCells::Row::Unchecked);
    cells.check(qt.copy(0, 0, qt.width() / 2, qt.height()), cells.area());
    EXPECT_EQ(cells.compose(text, 4, 0), GlyphCells::Row::Unchecked) << "half a row confirmed it";

    cells.check(qt, cells.area());
    ASSERT_EQ(cells.compose(text, 4, 0), GlyphCells::Row::Ready);

    cells.setLook(red);
    EXPECT_EQ(cells.compose(text, 4, 0), GlyphCells::Row::Unchecked) << "black glyphs came back";
    const QImage redQt = drawnByQt(red, text, 4, 0);
    EXPECT_EQ(putTogether(cells, redQt), redQt);

    QImage different = redQt;
    const QPoint inside = cells.area().center();
    different.setPixel(inside, different.pixel(inside) ^ 0x000101);
    cells.check(different, cells.area());
    EXPECT_FALSE(cells.usable());
    EXPECT_EQ(cells.compose(text, 4, 0), GlyphCells::Row::Unfit);

    cells.setLook(black);
    EXPECT_TRUE(cells.usable());
    EXPECT_EQ(cells.compose(text, 4, 0), GlyphCells::Row::Unchecked);
}

} // namespace
} // namespace veltrane
