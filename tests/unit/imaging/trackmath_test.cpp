/*
 * Checks the arithmetic and text rules of the track display with tables of inputs and expected
 * results. They follow a motion byte from its signed value through the wrapping sum to a pixel on
 * the board and to the caption. The last two tests cover the scale divisor, first as a finished
 * text and then key by key.
 */
#include "imaging/trackmath.h"

#include "tests/unit/imaging/printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace veltrane {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// From 0x80 up, the value is the byte less 256: 0xFE gives 254 - 256 = -2.
TEST(TrackMath, MotionBytesAreTwosComplement) {
    const std::pair<std::uint8_t, std::int32_t> cases[] = {{0x00, 0},    {0x01, 1},  {0x7F, 127},
                                                           {0x80, -128}, {0xFE, -2}, {0xFF, -1}};
    for (const auto& [byte, count] : cases)
        EXPECT_EQ(signedByte(byte), count) << static_cast<int>(byte);
}

// Overflow of a signed sum is undefined in C++, so addWrapping() cannot rely on a plain 32-bit
// signed addition.
TEST(TrackMath, SumsWrapAroundModulo2To32) {
    struct Case {
        std::int32_t sum, delta, result;
    };
    const Case cases[] = {
        {0, 127, 127},    {-5, -128, -133},        {kMax, 1, kMin},
        {kMin, -1, kMax}, {kMax, 127, kMin + 126}, {kMin, -128, kMax - 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addWrapping(c.sum, c.delta), c.result) << c.sum << " + " << c.delta;
}

TEST(TrackMath, ScaledPointTruncatesTowardZeroAndKeepsInclusiveBounds) {
    // The table lists the divisor first, but trackPixel() takes it last.
    struct Case {
        std::int32_t scaleDiv, posX, posY;
        std::optional<BoardPixel> pixel;
    };
    const std::optional<BoardPixel> off;
    // The pixel is 182 + posX / scaleDiv and 135 + posY / scaleDiv, valid from 0 to 364 and from 0
    // to 270. With divisor 100, 18299 gives 182 + 182 = 364, still on the board, and 18300 gives
    // 365, which is off. The kMax case with divisor 1 must not overflow when 135 is added.
    const Case cases[] = {
        {100, 0, 0, BoardPixel{182, 135}},
        {100, -99, 0, BoardPixel{182, 135}},
        {100, 99, 0, BoardPixel{182, 135}},
        {100, -150, 0, BoardPixel{181, 135}}, // truncated, not floored to -2
        {100, 150, 0, BoardPixel{183, 135}},  // truncated, not rounded to 2
        {100, 18299, 0, BoardPixel{364, 135}},
        {100, 18300, 0, off},
        {100, -18299, 0, BoardPixel{0, 135}},
        {100, -18300, 0, off},
        {100, 0, 13599, BoardPixel{182, 270}},
        {100, 0, 13600, off},
        {100, 0, -13599, BoardPixel{182, 0}},
        {100, 0, -13600, off},
        {100, 18299, -13599, BoardPixel{364, 0}},
        {100, 18299, 13600, off}, // one coordinate off is enough
        {1, 182, 135, BoardPixel{364, 270}},
        {1, -182, -135, BoardPixel{0, 0}},
        {1, 183, 0, off},
        {1, kMin, 0, off},
        {1, 0, kMax, off},
        {250, 500, -250, BoardPixel{184, 134}},
        {250, -249, 249, BoardPixel{182, 135}},
        {100000, 18200000, -13500000, BoardPixel{364, 0}},
        {100000, kMax, kMin, off},
        {0, 0, 0, off}, // never a divisor, but never a division by it either
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackPixel(c.posX, c.posY, c.scaleDiv), c.pixel)
            << c.posX << "," << c.posY << " / " << c.scaleDiv;
}

// Six is the least number of digits, not the most, and the sign is not counted among them. kMin
// needs care because its magnitude does not fit in 32 signed bits.
TEST(TrackMath, CoordinatesUseTheSixDigitPattern) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "000000"},          {56, "000056"},       {-56, "-000056"},      {-1, "-000001"},
        {999999, "999999"},     {-999999, "-999999"}, {1000000, "1000000"},  {1234567, "1234567"},
        {-1234567, "-1234567"}, {kMax, "2147483647"}, {kMin, "-2147483648"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(coordinateText(value), QString::fromLatin1(text)) << value;
}

TEST(TrackMath, CaptionHasThreeBlanksBetweenTheCoordinates) {
    EXPECT_EQ(trackCaption(1234, -56), QStringLiteral("X = 001234   Y = -000056"));
    EXPECT_EQ(trackCaption(0, 0), QStringLiteral("X = 000000   Y = 000000"));
}

// Leading zeros do not count against the limit, so the length of a text cannot decide whether it
// is taken.
TEST(TrackMath, DivisorTextIsAWholeNumberFrom1To100000) {
    const std::pair<QString, std::int32_t> taken[] = {
        {"1", 1},
        {"100", 100},
        {"250", 250},
        {"007", 7},
        {"99999", 99999},
        {"100000", 100000},
        {"0000000000000000250", 250},
    };
    for (const auto& [text, value] : taken)
        EXPECT_EQ(parseScaleDiv(text), std::optional<std::int32_t>(value)) << text.toStdString();

    // 4294967297 is 2^32 + 1 and would pass as 1 if the value wrapped in 32 bits. Signs, blanks
    // and digits outside ASCII are refused too, though general number parsers may accept some of
    // them.
    const QString refused[] = {
        "",
        "0",
        "000",
        "-5",
        "-",
        "1-2",
        "5-",
        "--5",
        "100001",
        "abc",
        "12a",
        " 12",
        "12 ",
        "+12",
        "1.5",
        "1e3",
        "0x10",
        "2147483648",
        "4294967297",
        "99999999999999999999",
        QString(1000, u'9'),
        QStringLiteral("\u0661\u0662"), // Arabic-Indic digits
        QStringLiteral("\uFF11\uFF12"), // full-width digits
    };
    for (const QString& text : refused)
        EXPECT_EQ(parseScaleDiv(text), std::nullopt) << text.left(30).toStdString();
}

// The key filter is looser than parseScaleDiv(): it lets a minus through, although a text such as
// "-5" is refused afterwards.
TEST(TrackMath, ScaleBoxKeysResetPassOrCancel) {
    const std::pair<char16_t, ScaleKey> cases[] = {
        {13, ScaleKey::ResetThenPass}, {8, ScaleKey::Pass},      {u'-', ScaleKey::Pass},
        {u'0', ScaleKey::Pass},        {u'5', ScaleKey::Pass},   {u'9', ScaleKey::Pass},
        {u'/', ScaleKey::Cancel}, // the neighbours of the digits
        {u':', ScaleKey::Cancel},      {u'a', ScaleKey::Cancel}, {u'A', ScaleKey::Cancel},
        {u' ', ScaleKey::Cancel},      {u'+', ScaleKey::Cancel}, {u'.', ScaleKey::Cancel},
        {1, ScaleKey::Cancel},    // Ctrl+A
        {10, ScaleKey::Cancel},   // Ctrl+Enter
        {22, ScaleKey::Cancel},   // Ctrl+V
        {27, ScaleKey::Cancel},   // Escape
        {0x7F, ScaleKey::Cancel}, // Ctrl+Backspace
        {0x0663, ScaleKey::Cancel},
    };
    for (const auto& [code, action] : cases)
        EXPECT_EQ(classifyScaleKey(code), action) << static_cast<int>(code);
}

} // namespace
} // namespace veltrane
