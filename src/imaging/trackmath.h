#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace veltrane {

// The track canvas and its centre: 182 columns on each side of the centre
// column and 135 rows above and below the centre row, so position (0, 0)
// lies in the exact middle.
inline constexpr int kBoardWidth = 365;
inline constexpr int kBoardHeight = 271;
inline constexpr int kCentreColumn = 182;
inline constexpr int kCentreRow = 135;

// Motion counts per canvas pixel.
inline constexpr std::int32_t kScaleDivMin = 1;
inline constexpr std::int32_t kScaleDivMax = 100000;
inline constexpr std::int32_t kScaleDivStart = 100;

// A motion byte of the scan record as the signed count it is (-128 to 127).
std::int32_t signedByte(std::uint8_t byte);

// sum + delta, wrapping around modulo 2^32 as the board's counters do.
std::int32_t addWrapping(std::int32_t sum, std::int32_t delta);

// A pixel of the track canvas; rows count from the bottom.
struct BoardPixel {
    int column = 0;
    int row = 0;
    friend bool operator==(const BoardPixel&, const BoardPixel&) = default;
};

// Where a position falls on the canvas at divisor `scaleDiv` (>= 1): each
// coordinate divided with truncation toward zero, then offset from the
// centre. Nothing when the point lies off the canvas or the divisor is < 1.
std::optional<BoardPixel> trackPixel(std::int32_t posX, std::int32_t posY, std::int32_t scaleDiv);

// A coordinate written with the pattern "000000": at least six digits with
// leading zeros, a minus sign in front of a negative value, every digit of a
// longer value.
QString coordinateText(std::int32_t value);

// The caption of the position label: "X = 001234   Y = -000056".
QString trackCaption(std::int32_t posX, std::int32_t posY);

// The divisor typed into the scale box: a whole number of ASCII digits
// (leading zeros allowed) from 1 to 100000. Nothing for anything else:
// empty text, signs, blanks, other characters, values out of range.
std::optional<std::int32_t> parseScaleDiv(QStringView text);

// What a key typed into the scale box does: Enter resets the graph and then
// reaches the box, Backspace, "-" and digits reach it, anything else is
// dropped.
enum class ScaleKey { ResetThenPass, Pass, Cancel };

inline constexpr char16_t kKeyBackspace = 8;
inline constexpr char16_t kKeyEnter = 13;
inline constexpr char16_t kKeyMinus = u'-';

ScaleKey classifyScaleKey(char16_t keyCode);

} // namespace veltrane
