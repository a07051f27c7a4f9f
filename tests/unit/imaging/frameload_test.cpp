#include "imaging/framecanvas.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cstring>

namespace veltrane {
namespace {

// Fills every byte with a value the load never writes, so a byte it skips shows.
void dirty(Canvas& bits) {
    std::memset(bits.data(), 0xAB, bits.sizeInBytes());
}

void expectPixel(const Canvas& bits, int column, int row, std::uint8_t grey) {
    EXPECT_EQ(bits.at(Canvas::kBlue, column, row), grey) << column << "," << row;
    EXPECT_EQ(bits.at(Canvas::kGreen, column, row), grey) << column << "," << row;
    EXPECT_EQ(bits.at(Canvas::kRed, column, row), grey) << column << "," << row;
    EXPECT_EQ(bits.at(Canvas::kFourth, column, row), 0) << column << "," << row;
}

TEST(FrameLoad, OneLitByteFillsItsFourByFourSquareAndNothingElse) {
    struct Case {
        int byteIndex;
        int left, bottom; // of the square, rows from the bottom
    };
    const Case cases[] = {
        {0, 0, 0},    // bottom-left corner
        {1, 0, 4},    // one sensor row up
        {15, 0, 60},  // top-left corner
        {16, 4, 0},   // second column, bottom
        {240, 60, 0}, // bottom-right corner
        {255, 60, 60} // top-right corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byteIndex);
        FrameBlock frame{};
        frame[c.byteIndex] = 0x3F;
        Canvas bits(kFrameSide, kFrameSide);
        dirty(bits);

        loadFrame(frame, bits);

        for (int row = 0; row < kFrameSide; ++row)
            for (int column = 0; column < kFrameSide; ++column) {
                const bool inSquare = column >= c.left && column < c.left + 4 && row >= c.bottom &&
                                      row < c.bottom + 4;
                expectPixel(bits, column, row, inSquare ? 63 : 0);
            }
    }
}

TEST(FrameLoad, GreyIsTheLowSixBitsUnscaled) {
    struct Case {
        std::uint8_t byte, grey;
    };
    const Case cases[] = {{0x00, 0}, {0x01, 1},  {0x3F, 63}, {0x40, 0},    {0x80, 0},
                          {0xC0, 0}, {0x7F, 63}, {0xFF, 63}, {0x95, 0x15}, {0x2A, 0x2A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        FrameBlock frame;
        frame.fill(c.byte);
        Canvas bits(kFrameSide, kFrameSide);
        dirty(bits);
        loadFrame(frame, bits);
        for (int row = 0; row < kFrameSide; ++row)
            for (int column = 0; column < kFrameSide; ++column)
                expectPixel(bits, column, row, c.grey);
    }
}

// Two frames whose bytes, taken together, name every sensor pixel uniquely
// (n mod 64 and n div 4 give back n): each screen pixel must show the byte
// of the sensor pixel that covers it, column by column from the bottom-left.
TEST(FrameLoad, EveryScreenPixelShowsTheByteOfItsSensorPixel) {
    FrameBlock low, high;
    for (int n = 0; n < kFrameBytes; ++n) {
        low[n] = static_cast<std::uint8_t>(n % 64);
        high[n] = static_cast<std::uint8_t>(n / 4);
    }
    Canvas lowBits(kFrameSide, kFrameSide), highBits(kFrameSide, kFrameSide);
    loadFrame(low, lowBits);
    loadFrame(high, highBits);

    for (int row = 0; row < kFrameSide; ++row)
        for (int column = 0; column < kFrameSide; ++column) {
            const int n = 4 * highBits.at(Canvas::kBlue, column, row) +
                          lowBits.at(Canvas::kBlue, column, row) % 4;
            ASSERT_EQ(n / 16, column / 4) << column << "," << row;
            ASSERT_EQ(n % 16, row / 4) << column << "," << row;
        }
}

TEST(FrameLoad, ACanvasOfAnotherSizeIsLeftUntouched) {
    FrameBlock frame;
    frame.fill(0x3F);
    Canvas wrong(32, 64);
    loadFrame(frame, wrong);
    for (std::size_t i = 0; i < wrong.sizeInBytes(); ++i)
        ASSERT_EQ(wrong.data()[i], 0) << i;
}

TEST(FrameBlockFrom, TakesTheFirst256BytesAndRefusesAShortBlock) {
    QByteArray block;
    for (int n = 0; n < kFrameBytes; ++n)
        block += char(255 - n); // bytes a signed char would turn negative first
    const std::optional<FrameBlock> frame = frameBlockFrom(block + QByteArray("\x01\x02", 2));
    ASSERT_TRUE(frame.has_value());
    for (int n = 0; n < kFrameBytes; ++n)
        ASSERT_EQ((*frame)[n], 255 - n) << n;

    for (int size : {0, 1, 15, 255}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(frameBlockFrom(block.left(size)).has_value());
    }
}

} // namespace
} // namespace veltrane
