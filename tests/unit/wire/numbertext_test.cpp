// How numbers are written in boxes and on command lines.
#include "wire/numbertext.h"

#include <gtest/gtest.h>

#include <optional>

using veltrane::NumberBase;
using veltrane::parseNumber;

TEST(NumberText, DecimalAndHexWithinTheirRange) {
    struct Row {
        const char* text;
        // Both bounds belong to the range: 255 passes with a maximum of 255, and 256 does not.
        std::int64_t min, max;
        NumberBase base;
        std::optional<std::int64_t> value;
    };
    const auto D = NumberBase::Decimal;
    const auto H = NumberBase::DecimalOrHex;
    // Leading zeros neither make a number octal nor count towards its size, so "007" is 7 and the
    // long row of zeros gives 9. With hex allowed, digits without a prefix are still decimal,
    // which is why "2a" is refused. 0x100 is 256, one past the maximum. The last two rows do not
    // fit a signed 64-bit number and must give no value, not a wrapped one.
    const Row rows[] = {
        {"0", 0, 255, D, 0},
        {"255", 0, 255, D, 255},
        {"007", 0, 255, D, 7},
        {"256", 0, 255, D, std::nullopt},
        {"", 0, 255, D, std::nullopt},
        {"-1", -10, 255, D, std::nullopt}, // no sign, even where negatives would fit
        {"+1", 0, 255, D, std::nullopt},
        {" 1", 0, 255, D, std::nullopt},
        {"1 ", 0, 255, D, std::nullopt},
        {"1.5", 0, 255, D, std::nullopt},
        {"0x2A", 0, 255, D, std::nullopt}, // hex only where asked for
        {"0x2A", 0, 255, H, 42},
        {"0X2a", 0, 255, H, 42},
        {"0x", 0, 255, H, std::nullopt},
        {"0x100", 0, 255, H, std::nullopt},
        {"0xg", 0, 255, H, std::nullopt},
        {"0x-1", 0, 255, H, std::nullopt},
        {"42", 0, 255, H, 42},
        {"2a", 0, 255, H, std::nullopt},
        {"100000", 1, 100000, D, 100000},
        {"0", 1, 100000, D, std::nullopt},
        {"00000000000000000000000000000009", 1, 100000, D, 9},
        {"99999999999999999999999999999999", 1, 100000, D, std::nullopt},
        {"18446744073709551615", 0, 255, D, std::nullopt},
    };
    // The quotes in the message make a blank at either end visible.
    for (const Row& row : rows)
        EXPECT_EQ(parseNumber(row.text, row.min, row.max, row.base), row.value)
            << '"' << row.text << '"';
}
