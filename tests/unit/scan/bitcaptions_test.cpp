/*
 * Turns bytes into the captions of their eight bits and back, and checks the rules at both ends.
 * Captions are free text, so besides "0" and "1" the cases try blanks, words, fractions and
 * numbers out of range. The last test joins both directions by sending each byte value through its
 * captions and back.
 */
#include "scan/bitcaptions.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// The eight captions for a byte, bit 0 first, as one string.
QString captionsOf(std::uint8_t byte) {
    QString row;
    for (int i = 0; i < kBitCount; ++i)
        row += bitCaption(byte, i);
    return row;
}

TEST(BitCaption, ShowsEachBitAsOneOrZero) {
    const struct {
        std::uint8_t byte;
        // Bit 0 stands on the left, the reverse of the usual notation: 0x10 has bit 4 set and so
        // reads "00001000".
        const char* bit0First;
    } cases[] = {
        {0x00, "00000000"}, {0x81, "10000001"}, {0x10, "00001000"},
        {0xFF, "11111111"}, {0x55, "10101010"}, {0xAA, "01010101"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captionsOf(c.byte), QString::fromLatin1(c.bit0First)) << int(c.byte);
}

// The comparison is on the exact text, not on its value: " 0" and "00" count as not zero and so
// become "0".
TEST(FlippedCaption, OnlyAnExactZeroBecomesOne) {
    const struct {
        const char* caption;
        const char* flipped;
    } cases[] = {
        {"0", "1"}, {"1", "0"}, {"", "0"}, {" 0", "0"}, {"00", "0"}, {"2", "0"}, {"x", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flippedCaption(QString::fromLatin1(c.caption)), QString::fromLatin1(c.flipped))
            << '"' << c.caption << '"';
}

BitTexts allZero() {
    BitTexts captions;
    captions.fill(QStringLiteral("0"));
    return captions;
}

TEST(ByteFromCaptions, AddsTheWeightOfEachCaption) {
    const struct {
        const char* name;
        int bit;
        const char* caption;
        int expected;
    } cases[] = {
        {"all zero", 0, "0", 0},
        {"bit 4", 4, "1", 16},
        {"bit 7", 7, "1", 128},
        {"a caption of 2 counts twice", 0, "2", 2},
        {"a caption of 3 on bit 5", 5, "3", 96},
        {"blanks around a number", 1, " 1 ", 2},
        {"empty caption", 3, "", 0},
        {"no number", 3, "x", 0},
        {"too big for a byte", 7, "2", 255},
        {"far too big for a byte", 7, "2147483647", 255},
        {"below zero", 0, "-1", 0},
        {"no whole number", 2, "1.5", 0},
    };
    // A caption's number is multiplied by its bit's weight: 3 on bit 5 gives 3 * 32 = 96, and 2 on
    // bit 7 gives 256, limited to 255. 2147483647 * 128 does not fit in 32 bits, so that case also
    // catches a sum that wraps round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitTexts captions = allZero();
        captions[c.bit] = QString::fromLatin1(c.caption);
        EXPECT_EQ(byteFromCaptions(captions), c.expected);
    }
}

// -1 * 1 + 1 * 2 = 1. Limiting each part to zero first would give 2.
TEST(ByteFromCaptions, NegativeAndPositiveCaptionsAreSummedBeforeLimiting) {
    BitTexts captions = allZero();
    captions[0] = QStringLiteral("-1");
    captions[1] = QStringLiteral("1");
    EXPECT_EQ(byteFromCaptions(captions), 1);
}

TEST(ByteFromCaptions, GivesBackEveryByteItsCaptionsShow) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int byte = 0; byte <= 255; ++byte) {
        BitTexts captions;
        for (int i = 0; i < kBitCount; ++i)
            captions[i] = bitCaption(std::uint8_t(byte), i);
        ASSERT_EQ(byteFromCaptions(captions), byte);
    }
}

} // namespace
} // namespace veltrane
