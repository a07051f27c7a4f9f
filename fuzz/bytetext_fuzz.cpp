// The number parsers behind the boxes a user types into: parseNumber itself
// (decimal, or decimal and 0x hex, between any bounds), a byte in the address
// and data boxes (blanks around it allowed), and the scale divisor (1 to
// 100000, nothing but digits). Each is held against a plain digit-by-digit
// reference parser, and every value in range, written with leading zeros in
// decimal or in hex, must parse back to itself.
//
// Input: which bounds, the base, a value and how to write it, then the text
// (UTF-8 for the boxes, the bytes as they are for parseNumber).
#include "core/bytetext.h"
#include "fuzz/fuzzcheck.h"
#include "imaging/trackmath.h"
#include "wire/numbertext.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Digits only (after "0x" or "0X" when hex is allowed and digits follow),
// read one at a time; a value past the largest int64 is out of range however
// many digits it has.
std::optional<std::int64_t> referenceNumber(std::string_view text, std::int64_t min,
                                            std::int64_t max, bool hexAllowed) {
    int radix = 10;
    if (hexAllowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    bool tooBig = false;
    for (const char c : text) {
        const int digit = digitValue(c);
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        if (value > (std::numeric_limits<std::uint64_t>::max() - std::uint64_t(digit)) /
                        std::uint64_t(radix))
            tooBig = true;
        else
            value = value * std::uint64_t(radix) + std::uint64_t(digit);
    }
    if (tooBig || value > std::uint64_t(kInt64Max))
        return std::nullopt;
    const auto v = std::int64_t(value);
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

// The text of a box without the blanks around it, as ASCII; nothing when a
// character beyond ASCII is left, since no such character is a digit.
std::optional<std::string> asciiWithin(const QString& text, bool blanksAround) {
    qsizetype from = 0;
    qsizetype to = text.size();
    if (blanksAround) {
        while (from < to && text[from].isSpace())
            ++from;
        while (to > from && text[to - 1].isSpace())
            --to;
    }
    std::string ascii;
    for (qsizetype i = from; i < to; ++i) {
        if (text[i].unicode() > 0x7F)
            return std::nullopt;
        ascii += char(text[i].unicode());
    }
    return ascii;
}

std::string numberText(const std::optional<std::int64_t>& v) {
    return v ? std::to_string(*v) : std::string("nothing");
}

void checkNumber(std::string_view text, std::int64_t min, std::int64_t max, NumberBase base) {
    const std::optional<std::int64_t> got = parseNumber(text, min, max, base);
    const std::optional<std::int64_t> expected =
        referenceNumber(text, min, max, base == NumberBase::DecimalOrHex);
    FUZZ_CHECK(got == expected, "parseNumber(\"%s\", %lld, %lld, %s) gave %s, expected %s",
               printable(QString::fromLatin1(text.data(), qsizetype(text.size()))).c_str(),
               static_cast<long long>(min), static_cast<long long>(max),
               base == NumberBase::Decimal ? "decimal" : "hex too", numberText(got).c_str(),
               numberText(expected).c_str());
}

// A value in range written as a user might: leading zeros, and in hex with
// either case of the prefix and the digits.
void checkWritten(FuzzedDataProvider& in, std::int64_t min, std::int64_t max) {
    if (min > max || max < 0)
        return;
    const std::int64_t value =
        in.ConsumeIntegralInRange<std::int64_t>(std::max<std::int64_t>(min, 0), max);
    const std::string zeros(in.ConsumeIntegralInRange<std::size_t>(0, 24), '0');
    const std::string decimal = zeros + std::to_string(value);
    for (const NumberBase base : {NumberBase::Decimal, NumberBase::DecimalOrHex}) {
        const std::optional<std::int64_t> got = parseNumber(decimal, min, max, base);
        FUZZ_CHECK(got == value, "\"%s\" read as %s", decimal.c_str(), numberText(got).c_str());
    }
    const bool upper = in.ConsumeBool();
    QString digits = QString::number(value, 16);
    if (upper)
        digits = digits.toUpper();
    const std::string hex = (in.ConsumeBool() ? "0X" : "0x") + zeros + digits.toStdString();
    const std::optional<std::int64_t> got = parseNumber(hex, min, max, NumberBase::DecimalOrHex);
    FUZZ_CHECK(got == value, "\"%s\" read as %s", hex.c_str(), numberText(got).c_str());
    FUZZ_CHECK(!parseNumber(hex, min, max, NumberBase::Decimal), "\"%s\" read as decimal",
               hex.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::int64_t min = 0;
    std::int64_t max = 255;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        break;
    case 1:
        min = kScaleDivMin;
        max = kScaleDivMax;
        break;
    case 2:
        min = kInt64Min;
        max = kInt64Max;
        break;
    default:
        min = in.ConsumeIntegral<std::int64_t>();
        max = in.ConsumeIntegral<std::int64_t>();
        break;
    }
    const NumberBase base = in.ConsumeBool() ? NumberBase::DecimalOrHex : NumberBase::Decimal;
    checkWritten(in, min, max);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    checkNumber(bytes, min, max, base);

    // The boxes hold text; a user can type any character into them.
    const QString text = QString::fromUtf8(bytes);
    const std::optional<std::string> byteBox = asciiWithin(text, true);
    const std::optional<std::int64_t> expectedByte =
        byteBox ? referenceNumber(*byteBox, 0, 255, false) : std::nullopt;
    const std::optional<std::uint8_t> gotByte = parseByteText(text);
    FUZZ_CHECK(gotByte == expectedByte, "the byte box read \"%s\" as %s, expected %s",
               printable(text).c_str(), gotByte ? std::to_string(*gotByte).c_str() : "nothing",
               numberText(expectedByte).c_str());

    const std::optional<std::string> scaleBox = asciiWithin(text, false);
    const std::optional<std::int64_t> expectedScale =
        scaleBox ? referenceNumber(*scaleBox, kScaleDivMin, kScaleDivMax, false) : std::nullopt;
    const std::optional<std::int32_t> gotScale = parseScaleDiv(text);
    FUZZ_CHECK(gotScale == expectedScale, "the scale box read \"%s\" as %s, expected %s",
               printable(text).c_str(), gotScale ? std::to_string(*gotScale).c_str() : "nothing",
               numberText(expectedScale).c_str());
    return 0;
}
