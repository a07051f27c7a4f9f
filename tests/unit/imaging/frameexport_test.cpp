/*
 * Checks three ways a 256-byte sensor frame is exported: as text of grey levels, as a greyscale
 * QImage and as binary PGM bytes. The tests build a frame with located() or by hand and compare
 * the output with levelAt() or with literal values. A frame counts its rows from the bottom while
 * text and images start at the top, so the expected row is flipped. frameImage() stores its
 * maximum grey as image text under kMaximumGreyKey, and pgmBytes() takes the header's maximum from
 * there.
 */
#include "imaging/frameexport.h"

#include <QList>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// A frame whose every byte tells where it lies: column in the high bits of
// the grey level, row in the low ones; bits 6 and 7 set on odd bytes, which
// must not show.
FrameBlock located() {
    FrameBlock f{};
    for (int column = 0; column < kSensorSide; ++column)
        for (int row = 0; row < kSensorSide; ++row) {
            const int n = frameIndex(column, row);
            // Dividing the row by 4 keeps the level within 60 + 3 = 63, so four neighbouring rows
            // share one: column 5, row 9 gives 20 + 2 = 22.
            const int grey = (column * 4 + row / 4) & kGreyMask;
            f[n] = static_cast<std::uint8_t>(grey | (n % 2 ? 0xC0 : 0));
        }
    return f;
}

// Works the level out from the position alone, by the same formula as located(), so the two must
// change together.
int levelAt(int column, int row) {
    return (column * 4 + row / 4) & kGreyMask;
}

TEST(FrameGreyText, IsSixteenRowsOfSixteenLevelsTopRowFirst) {
    const QByteArray text = frameGreyText(located());
    // This has to hold before chopped(1), which drops the last byte whatever it is.
    ASSERT_TRUE(text.endsWith('\n'));
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), kSensorSide);
    for (int line = 0; line < kSensorSide; ++line) {
        const int row = kSensorSide - 1 - line;
        // split() keeps empty parts, so a doubled or trailing blank would raise the count above
        // 16.
        const QList<QByteArray> numbers = lines[line].split(' ');
        ASSERT_EQ(numbers.size(), kSensorSide) << lines[line].constData();
        for (int column = 0; column < kSensorSide; ++column)
            EXPECT_EQ(numbers[column], QByteArray::number(levelAt(column, row)))
                << "column " << column << " row " << row;
    }
}

TEST(FrameGreyText, KeepsOnlyTheLowSixBits) {
    FrameBlock f{};
    f.fill(0xFF);
    // 0x40 and 0x80 each set just one of the two upper bits, so both bits are shown to be masked
    // off.
    f[frameIndex(0, 15)] = 0x40; // top-left: black
    f[frameIndex(15, 0)] = 0x80; // bottom-right: black
    const QByteArray text = frameGreyText(f);
    EXPECT_TRUE(text.startsWith("0 63 63 ")) << text.left(20).constData();
    EXPECT_TRUE(text.endsWith(" 63 63 0\n"));
    EXPECT_EQ(text.count("63"), kFrameBytes - 2);
}

TEST(FrameImage, IsSixteenSquareTimesTheScaleTopRowAtTheTop) {
    const FrameBlock f = located();
    for (const int scale : {1, 4, 7}) {
        SCOPED_TRACE(scale);
        const QImage image = frameImage(f, scale);
        ASSERT_EQ(image.size(), QSize(16 * scale, 16 * scale));
        ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // At scale 4, pixel (9, 5) lies in column 9 / 4 = 2 and row 15 - 5 / 4 = 14, whose
                // level is 8 + 3 = 11.
                const int expected = levelAt(x / scale, kSensorSide - 1 - y / scale);
                // FAIL() returns from the test, so a wrong image gives one message rather than one
                // for each pixel.
                if (image.constScanLine(y)[x] != expected)
                    FAIL() << "pixel " << x << "," << y << " is " << int(image.constScanLine(y)[x])
                           << ", not " << expected;
            }
    }
}

TEST(FrameImage, StretchSpreadsZeroToSixtyThreeOverTheWholeRange) {
    FrameBlock f{};
    // The second value is level * 255 / 63 rounded to the nearest: 31 gives 125.48, so 125, and 32
    // gives 129.52, so 130, where truncation would give 129.
    const std::pair<int, int> levels[] = {{0, 0}, {1, 4}, {31, 125}, {32, 130}, {63, 255}};
    for (int i = 0; i < int(std::size(levels)); ++i)
        f[frameIndex(i, 15)] = static_cast<std::uint8_t>(levels[i].first);
    const QImage plain = frameImage(f, 1);
    const QImage stretched = frameImage(f, 1, true);
    for (int i = 0; i < int(std::size(levels)); ++i) {
        EXPECT_EQ(plain.constScanLine(0)[i], levels[i].first);
        EXPECT_EQ(stretched.constScanLine(0)[i], levels[i].second) << levels[i].first;
    }
}

// The upper limit is inclusive: kMaxFrameScale itself still gives an image, one more gives a null
// one.
TEST(FrameImage, RefusesAScaleOutOfRange) {
    EXPECT_TRUE(frameImage(located(), 0).isNull());
    EXPECT_TRUE(frameImage(located(), kMaxFrameScale + 1).isNull());
    EXPECT_EQ(frameImage(located(), kMaxFrameScale).width(), 16 * kMaxFrameScale);
}

TEST(PgmBytes, IsABinaryGreyMapWithUnpaddedRows) {
    // A QImage pads a row of 5 bytes to 8; the file must not carry the padding.
    QImage odd(5, 2, QImage::Format_Grayscale8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            odd.scanLine(y)[x] = static_cast<uchar>(10 * y + x);
    // The explicit length of 10 is needed because the pixel data starts with a zero byte, where a
    // plain C string would end.
    EXPECT_EQ(pgmBytes(odd), QByteArray("P5\n5 2\n255\n") +
                                 QByteArray("\x00\x01\x02\x03\x04\x0a\x0b\x0c\x0d\x0e", 10));

    const QByteArray frame = pgmBytes(frameImage(located(), 2));
    EXPECT_TRUE(frame.startsWith("P5\n32 32\n63\n"));
    // The header takes 3 + 6 + 3 = 12 bytes, then comes one byte for each pixel.
    EXPECT_EQ(frame.size(), 12 + 32 * 32);

    EXPECT_TRUE(pgmBytes(QImage()).isEmpty());
    EXPECT_TRUE(pgmBytes(QImage(4, 4, QImage::Format_RGB32)).isEmpty());
}

// A viewer scales a PGM's levels by its maximum: the sensor's 63 is white,
// as 255 is in a stretched frame. An image that names no maximum, or one it
// does not keep to, is written with 255 so that the file stays valid.
TEST(PgmBytes, ItsMaximumIsTheBrightestGreyTheImageCanHold) {
    struct Case {
        const char* name;
        QImage image;
        const char* header;
    };
    QImage named(2, 1, QImage::Format_Grayscale8);
    named.fill(40);
    // Takes the image by value, and setText() detaches that copy, so the image passed in keeps no
    // maximum.
    auto saying = [](QImage image, const char* maximum) {
        image.setText(kMaximumGreyKey, maximum);
        return image;
    };
    QImage brighter = saying(named, "63");
    brighter.scanLine(0)[1] = 64;
    const Case cases[] = {
        {"a frame as the sensor saw it", frameImage(located(), 1), "P5\n16 16\n63\n"},
        {"a stretched frame", frameImage(located(), 1, true), "P5\n16 16\n255\n"},
        {"no maximum named", named, "P5\n2 1\n255\n"},
        {"a maximum of 63 with a brighter pixel", brighter, "P5\n2 1\n255\n"},
        {"a maximum that is no number", saying(named, "dim"), "P5\n2 1\n255\n"},
        {"a maximum of 0", saying(named, "0"), "P5\n2 1\n255\n"},
        {"a maximum of 40", saying(named, "40"), "P5\n2 1\n40\n"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(pgmBytes(c.image).startsWith(c.header))
            << c.name << ": " << pgmBytes(c.image).left(16).toStdString();
    EXPECT_EQ(frameImage(located(), 3).text(kMaximumGreyKey), "63");
    EXPECT_EQ(frameImage(located(), 3, true).text(kMaximumGreyKey), "255");
}

} // namespace
} // namespace veltrane
