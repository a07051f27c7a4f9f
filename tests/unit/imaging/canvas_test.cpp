/*
 * Checks the byte layout of a Canvas and how blitCanvas() copies it into a QImage. A canvas has
 * four bytes a pixel, blue, green, red and a fourth that stays zero, and its row 0 is at the
 * bottom, while a QImage counts lines from the top. The copy therefore turns the rows over and
 * makes the pixels opaque. The blit tests paint a canvas, fill an image with a known colour, copy,
 * and then compare pixels, including those that must not change.
 */
#include "imaging/canvas.h"
#include "imaging/canvasimage.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace veltrane {
namespace {

TEST(Canvas, BytesAreChannelThenColumnThenRowFromTheBottomWithNoGap) {
    Canvas board(365, 271);
    // 365 columns of 4 bytes make 1460, and 271 such rows make 395660, with no padding between
    // rows.
    EXPECT_EQ(board.bytesPerRow(), 1460u);
    EXPECT_EQ(board.sizeInBytes(), 395660u);

    struct Case {
        int channel, column, row;
        std::size_t byteIndex;
    };
    // The index is row * 1460 + column * 4 + channel. For channel 1, column 182, row 135 that is
    // 197100 + 728 + 1 = 197829; the last case is the final byte of the canvas.
    const Case cases[] = {
        {0, 0, 0, 0},    {3, 0, 0, 3},          {0, 1, 0, 4},          {2, 364, 0, 1458},
        {0, 0, 1, 1460}, {1, 182, 135, 197829}, {3, 364, 270, 395659},
    };
    for (const Case& c : cases) {
        board.at(c.channel, c.column, c.row) = 0x5A;
        EXPECT_EQ(board.data()[c.byteIndex], 0x5A)
            << "channel " << c.channel << " column " << c.column << " row " << c.row;
        // row() must point into the same bytes as at() and data(), so that code walking a row by
        // pointer sees the same pixels.
        EXPECT_EQ(board.row(c.row) + 4 * c.column + c.channel, board.data() + c.byteIndex);
    }
}

TEST(Canvas, StartsAllZeroAndFillWritesTheColourWithFourthByteZero) {
    Canvas frame(64, 64);
    const std::vector<std::uint8_t> zeros(frame.sizeInBytes(), 0);
    EXPECT_EQ(std::memcmp(frame.data(), zeros.data(), zeros.size()), 0);

    const std::uint8_t* before = frame.data();
    // The bytes are made non-zero first, so that a zero in the fourth byte can only come from
    // fill() and not be left over from construction.
    std::memset(frame.data(), 0xA5, frame.sizeInBytes());
    frame.fill(Bgr{0x11, 0x22, 0x33});
    EXPECT_EQ(frame.data(), before) << "a canvas keeps its bytes for life";
    for (std::size_t i = 0; i < frame.sizeInBytes(); i += 4) {
        ASSERT_EQ(frame.data()[i + 0], 0x11) << i;
        ASSERT_EQ(frame.data()[i + 1], 0x22) << i;
        ASSERT_EQ(frame.data()[i + 2], 0x33) << i;
        ASSERT_EQ(frame.data()[i + 3], 0x00) << i;
    }
}

TEST(Canvas, NegativeSizeGivesAnEmptyCanvas) {
    Canvas empty(-3, 5);
    // The negative width counts as 0, and five rows of no columns hold no bytes.
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.sizeInBytes(), 0u);
}

// A canvas whose every pixel is distinct: blue = column, green = row,
// red = 0x80 + column + row, fourth byte 0.
void paintDistinct(Canvas& canvas) {
    for (int row = 0; row < canvas.height(); ++row)
        for (int column = 0; column < canvas.width(); ++column) {
            canvas.at(Canvas::kBlue, column, row) = static_cast<std::uint8_t>(column);
            canvas.at(Canvas::kGreen, column, row) = static_cast<std::uint8_t>(row);
            // Red starts at 0x80, so a painted pixel never equals the fill colour of the blit
            // tests, whose red is 0x12. The fourth byte is not written here and keeps the zero it
            // was built with.
            canvas.at(Canvas::kRed, column, row) = static_cast<std::uint8_t>(0x80 + column + row);
        }
}

// Reads the four stored bytes as they are. QImage::pixel() reports an RGB32 pixel as opaque
// whatever its top byte holds, which would hide a missing 0xFF. The point must lie inside the
// image.
QRgb rawPixel(const QImage& image, int x, int y) {
    QRgb value;
    std::memcpy(&value, image.constScanLine(y) + 4 * x, sizeof value);
    return value;
}

TEST(BlitCanvas, CopiesTheSharedPartBottomUpOpaqueAndLeavesTheRest) {
    constexpr QRgb kUntouched = 0xFF123456;
    struct Case {
        const char* name;
        int canvasWidth, canvasHeight, imageWidth, imageHeight;
    };
    const Case cases[] = {
        {"same size", 5, 4, 5, 4},
        {"image larger both ways", 5, 4, 8, 7},
        {"image narrower and lower", 5, 4, 3, 2},
        {"image wider but lower", 5, 4, 9, 1},
        {"empty image", 5, 4, 0, 0},
        {"empty canvas", 0, 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(c.canvasWidth, c.canvasHeight);
        paintDistinct(canvas);
        QImage image(c.imageWidth, c.imageHeight, QImage::Format_RGB32);
        image.fill(kUntouched);

        blitCanvas(canvas, image);

        for (int y = 0; y < c.imageHeight; ++y)
            for (int x = 0; x < c.imageWidth; ++x) {
                // Canvas and image are lined up at their bottom left corners. In an image 7 high,
                // y 6 shows canvas row 0, and y 2 would be row 4, which a canvas of 4 rows does
                // not have, so it stays untouched. An image of 2 lines shows canvas rows 0 and 1.
                const int canvasRow = c.imageHeight - 1 - y;
                QRgb expected = kUntouched;
                // qRgb() sets the top byte to 0xFF, so this also asks that the canvas's zero
                // fourth byte is not copied along.
                if (x < c.canvasWidth && canvasRow < c.canvasHeight)
                    expected = qRgb(canvas.at(Canvas::kRed, x, canvasRow),
                                    canvas.at(Canvas::kGreen, x, canvasRow),
                                    canvas.at(Canvas::kBlue, x, canvasRow));
                ASSERT_EQ(rawPixel(image, x, y), expected) << "x " << x << " y " << y;
            }
    }
}

TEST(BlitCanvas, AnAreaCopiesOnlyItsPixelsAndSaysWhereTheyWent) {
    constexpr QRgb kUntouched = 0xFF123456;
    struct Case {
        const char* name;
        CanvasArea area;
        QRect expected; // in the image, rows counted down from the top
    };
    // A 6 x 5 canvas into a 6 x 5 image; a 1 x 1 area is a track mark.
    const Case cases[] = {
        {"one pixel at the bottom left", {0, 0, 1, 1}, {0, 4, 1, 1}},
        {"one pixel at the top right", {5, 4, 1, 1}, {5, 0, 1, 1}},
        {"a block inside", {1, 1, 3, 2}, {1, 2, 3, 2}},
        {"the whole canvas", {0, 0, 6, 5}, {0, 0, 6, 5}},
        {"reaching past the right and the top", {4, 3, 5, 5}, {4, 0, 2, 2}},
        {"starting left of and below the canvas", {-2, -1, 3, 2}, {0, 4, 1, 1}},
        {"beside the canvas", {6, 0, 1, 1}, {}},
        {"empty", {2, 2, 0, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(6, 5);
        paintDistinct(canvas);
        QImage image(6, 5, QImage::Format_RGB32);
        image.fill(kUntouched);

        EXPECT_EQ(blitCanvas(canvas, image, c.area), c.expected);

        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int canvasRow = image.height() - 1 - y;
                // The same rectangle decides which pixels may change, so the reported place and
                // the copied pixels must agree. An empty one contains no point, and the whole
                // image must then be untouched.
                const QRgb expected = c.expected.contains(x, y)
                                          ? qRgb(canvas.at(Canvas::kRed, x, canvasRow),
                                                 canvas.at(Canvas::kGreen, x, canvasRow),
                                                 canvas.at(Canvas::kBlue, x, canvasRow))
                                          : kUntouched;
                ASSERT_EQ(rawPixel(image, x, y), expected) << "x " << x << " y " << y;
            }
    }
}

TEST(BlitCanvas, LeavesTheCanvasFourthByteZero) {
    Canvas canvas(4, 4);
    canvas.fill(Bgr{1, 2, 3});
    QImage image(4, 4, QImage::Format_RGB32);
    blitCanvas(canvas, image);
    // The opaque byte belongs in the image only; the source must come out of the copy as it went
    // in.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            EXPECT_EQ(canvas.at(Canvas::kFourth, x, y), 0);
}

TEST(BlitCanvas, WritesOnlyItsOwnImageNotACopySharingItsData) {
    Canvas canvas(2, 2);
    canvas.fill(Bgr{0xFF, 0xFF, 0xFF});
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    // QImage copies share their pixels until one of them is written to, so both names refer to the
    // same black pixels here. The blit has to detach its image first, or the copy would turn white
    // too.
    const QImage copy = image;

    blitCanvas(canvas, image);

    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(copy.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(BlitCanvas, LeavesImagesOfOtherFormatsAlone) {
    Canvas canvas(2, 2);
    canvas.fill(Bgr{0xFF, 0xFF, 0xFF});
    // ARGB32 also takes four bytes a pixel, so a copy would fit and would show as white; the
    // format alone has to stop it.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(0x80112233);
    blitCanvas(canvas, image);
    EXPECT_EQ(image.pixel(1, 1), 0x80112233u);
}

} // namespace
} // namespace veltrane
