#pragma once

#include <QColor>
#include <QImage>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

namespace veltrane {

// Rows of printable ASCII put together from glyphs Qt drew once. Qt blends
// each glyph of a line into the picture at every paint; but a glyph drawn at
// the same fraction of a pixel, in the same colour over the same background,
// always gives the same pixels. So each glyph is drawn once at each fraction
// it comes at, over the background, and a row is put together from copies,
// which costs a fraction of blending it.
//
// A row is put together only where that gives Qt's own pixels: each glyph's
// ink stays inside the row's pixel rows and clear of its neighbours' ink.
// And a glyph is copied only after Qt drew a row that holds it and the row
// put together matched it to the pixel (check()): the first difference turns
// copying off in that look.
class GlyphCells {
public:
    static constexpr int kCharacters = 0x7F - 0x20;

    // What rows are drawn in: the font and its glyph for each character from
    // ' ' to '~', where the glyphs stand, the colours and the picture's
    // format. The glyphs are drawn again when any of it changes.
    struct Look {
        QRawFont font;
        std::array<quint32, kCharacters> glyphs{};
        qreal advance = 0;
        qreal ascent = 0;
        int rowHeight = 0;
        QColor text;
        QColor background;
        QImage::Format format = QImage::Format_Invalid;
        bool operator==(const Look&) const = default;
    };

    // Whether rows can be put together for pictures in `format`.
    static bool takesFormat(QImage::Format format);

    // Starts again where `look` differs from the present one.
    void setLook(const Look& look);
    // Whether rows can be put together in the present look: its format is
    // taken and no row put together has differed from Qt's.
    bool usable() const;

    enum class Row {
        // A glyph reaches outside its row or into a neighbour's ink: Qt must
        // draw the row.
        Unfit,
        // Put together, with glyphs Qt has not yet drawn a row of: Qt draws
        // the row, and check() compares.
        Unchecked,
        // Put together from glyphs that matched Qt's: strip() is the row.
        Ready,
    };

    // Puts together the row of `text`, printable ASCII whose first glyph's
    // pen stands at `x` and whose row's top is pixel row `top`. area() is
    // then where the row's ink falls, and strip() holds it at its top left.
    Row compose(const QString& text, qreal x, int top);
    const QImage& strip() const { return strip_; }
    QRect area() const { return area_; }
    // How many rows came back Ready, in any look.
    qint64 rowsCopied() const { return rowsCopied_; }

    // Compares the row last put together with what Qt drew of it in
    // `picture`, at `area` there. The same: its glyphs are copied from now
    // on. Different: no row is put together in this look any more.
    void check(const QImage& picture, QRect area);

private:
    enum class State : quint8 { Unknown, Unfit, Drawn, Checked };
    struct Cell {
        State state = State::Unknown;
        // The ink's columns, from the pen's pixel column; where its pixels
        // begin, a pixel row at a time, and how far apart the rows are.
        int left = 0;
        int width = 0;
        int stride = 0;
        size_t pixels = 0;
    };

    // The scratch's room beside a glyph's pen, and above and below its row.
    int sideRoom() const;
    int topRoom() const;
    Cell& cell(int character, int fraction);
    void draw(Cell& cell, int character, int fraction);

    Look look_;
    bool failed_ = false;
    // A cell for each character at each 64th of a pixel.
    std::vector<Cell> cells_;
    std::vector<QRgb> pixels_;
    QRgb background_ = 0;
    QImage scratch_;
    QImage strip_;
    QRect area_;
    qint64 rowsCopied_ = 0;
    // The glyphs of the row last put together with ink, and the pixel
    // column their ink starts at.
    struct Placed {
        Cell* cell;
        int column;
    };
    std::vector<Placed> placed_;
};

} // namespace veltrane
