#pragma once

#include "wire/registermap.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace veltrane {

// A register byte shown bit by bit: one caption ("0" or "1") per bit, bit 0
// first.
using BitTexts = std::array<QString, kBitCount>;

// "1" when bit `bit` of `byte` is set, else "0".
QString bitCaption(std::uint8_t byte, int bit);

// A toggled bit: exactly "0" becomes "1"; anything else becomes "0".
QString flippedCaption(QStringView caption);

// The byte the captions show: the sum of 2^i times caption i read as a whole
// number. A caption that is no whole number counts as 0, and a sum outside
// 0..255 (possible only with captions other than "0" and "1") is held to the
// nearest end, so the result is always a byte the board can take.
std::uint8_t byteFromCaptions(const BitTexts& captions);

} // namespace veltrane
