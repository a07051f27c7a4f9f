/*
 * Checks that parseLineSettings() reads baud rate, parity letter, data bits and stop bits, in that
 * order and separated by commas, and gives an empty optional for a text that breaks the pattern.
 */
#include "link/linesettings.h"

#include <gtest/gtest.h>

using namespace veltrane;

TEST(LineSettings, ParsesTheFieldsOfASettingsText) {
    struct Case {
        const char* text;
        std::optional<LineSettings> expected;
    };
    // A blank after a comma and a lower-case parity letter are accepted, a plus sign is not. Data
    // bits run from 5 to 8, so 4 and 9 test both edges.
    const Case cases[] = {
        {"57600,N,8,1", LineSettings{57600, Parity::None, 8, StopBits::One}},
        {"57600, N, 8, 1", LineSettings{57600, Parity::None, 8, StopBits::One}},
        {"9600,e,7,2", LineSettings{9600, Parity::Even, 7, StopBits::Two}},
        {"115200,O,8,1.5", LineSettings{115200, Parity::Odd, 8, StopBits::OneAndHalf}},
        {"1200,M,5,1", LineSettings{1200, Parity::Mark, 5, StopBits::One}},
        {"1200,S,6,1", LineSettings{1200, Parity::Space, 6, StopBits::One}},
        {"", std::nullopt},
        {"57600,N,8", std::nullopt},
        {"57600,N,8,1,1", std::nullopt},
        {"fast,N,8,1", std::nullopt},
        {"-1,N,8,1", std::nullopt},
        {"57600,X,8,1", std::nullopt},
        {"57600,\u017f,8,1", std::nullopt}, // the long s, which upper-cases to "S"
        {"57600,NN,8,1", std::nullopt},
        {"+57600,N,+8,1", std::nullopt},
        {"57600,N,9,1", std::nullopt},
        {"57600,N,4,1", std::nullopt},
        {"57600,N,8,3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLineSettings(QString::fromUtf8(c.text)), c.expected) << c.text;
}
