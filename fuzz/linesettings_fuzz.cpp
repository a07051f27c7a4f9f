// The line settings text ("57600,N,8,1"): any text against a reference parser
// that reads the rule field by field, and every valid setting, written with
// blanks around its fields and either case of the parity letter, parsed back
// to itself.
//
// Input: a setting and how to write it, then any text (UTF-8).
#include "fuzz/fuzzcheck.h"
#include "link/linesettings.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <climits>
#include <cstdint>
#include <optional>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

// A whole number of ASCII digits (leading zeros allowed) up to INT_MAX.
std::optional<int> digitsValue(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    long long value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > INT_MAX)
            return std::nullopt;
    }
    return int(value);
}

QStringView withoutBlanks(QStringView text) {
    while (!text.isEmpty() && text.front().isSpace())
        text = text.mid(1);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Four fields between commas, blanks around each allowed: the baud rate (a
// whole number above 0), the parity letter (N, E, O, M or S, either case),
// the data bits (5 to 8) and the stop bits (1, 1.5 or 2).
std::optional<LineSettings> referenceSettings(const QString& text) {
    QList<QStringView> fields;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u',') {
            fields.append(withoutBlanks(QStringView(text).mid(from, i - from)));
            from = i + 1;
        }
    }
    if (fields.size() != 4)
        return std::nullopt;
    LineSettings line;
    const std::optional<int> baud = digitsValue(fields[0]);
    if (!baud || *baud < 1)
        return std::nullopt;
    line.baud = *baud;

    static const QString kLetters = QStringLiteral("NEOMS");
    static const Parity kParities[] = {Parity::None, Parity::Even, Parity::Odd, Parity::Mark,
                                       Parity::Space};
    if (fields[1].size() != 1)
        return std::nullopt;
    char16_t letter = fields[1].front().unicode();
    if (letter >= u'a' && letter <= u'z')
        letter = char16_t(letter - 0x20);
    const qsizetype parity = kLetters.indexOf(QChar(letter));
    if (parity < 0)
        return std::nullopt;
    line.parity = kParities[parity];

    const std::optional<int> dataBits = digitsValue(fields[2]);
    if (!dataBits || *dataBits < 5 || *dataBits > 8)
        return std::nullopt;
    line.dataBits = *dataBits;

    if (fields[3] == u"1")
        line.stopBits = StopBits::One;
    else if (fields[3] == u"1.5")
        line.stopBits = StopBits::OneAndHalf;
    else if (fields[3] == u"2")
        line.stopBits = StopBits::Two;
    else
        return std::nullopt;
    return line;
}

std::string settingsText(const std::optional<LineSettings>& line) {
    if (!line)
        return "nothing";
    return std::to_string(line->baud) + " baud, parity " + std::to_string(int(line->parity)) +
           ", " + std::to_string(line->dataBits) + " data bits, stop bits " +
           std::to_string(int(line->stopBits));
}

QString blanks(FuzzedDataProvider& in) {
    static const QString kBlanks[] = {QString(), QStringLiteral(" "), QStringLiteral("  "),
                                      QStringLiteral("\t")};
    return in.PickValueInArray(kBlanks);
}

// A valid setting, written out and read back.
void checkRoundTrip(FuzzedDataProvider& in) {
    LineSettings line;
    line.baud = in.ConsumeIntegralInRange(1, INT_MAX);
    line.parity = static_cast<Parity>(in.ConsumeIntegralInRange(0, 4));
    line.dataBits = in.ConsumeIntegralInRange(5, 8);
    line.stopBits = static_cast<StopBits>(in.ConsumeIntegralInRange(0, 2));

    QString letter(QChar(u"NEOMS"[int(line.parity)]));
    if (in.ConsumeBool())
        letter = letter.toLower();
    static const char* const kStops[] = {"1", "1.5", "2"};
    const QString fields[] = {QString::number(line.baud), letter, QString::number(line.dataBits),
                              QLatin1String(kStops[int(line.stopBits)])};
    QString text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text += u',';
        text += blanks(in);
        text += fields[i];
        text += blanks(in);
    }
    const std::optional<LineSettings> got = parseLineSettings(text);
    FUZZ_CHECK(got == line, "\"%s\" read as %s", printable(text).c_str(),
               settingsText(got).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    checkRoundTrip(in);

    const QString text = QString::fromUtf8(in.ConsumeRemainingBytesAsString());
    const std::optional<LineSettings> got = parseLineSettings(text);
    const std::optional<LineSettings> expected = referenceSettings(text);
    FUZZ_CHECK(got == expected, "\"%s\" read as %s, expected %s", printable(text).c_str(),
               settingsText(got).c_str(), settingsText(expected).c_str());
    return 0;
}
