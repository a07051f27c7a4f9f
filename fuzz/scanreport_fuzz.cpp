// A scan record into the report and the bit captions. A received block gives
// a record only when it holds 15 bytes, and then its first 15 exactly; the
// report is fifteen lines, each the register's 30-character label as the
// user reads it, the byte in decimal and CR LF; the Motion and Configuration
// bytes shown bit by bit read back as the same byte, and flipping one
// caption flips that bit alone.
//
// Input: a bit number to ask a caption of (also out of range), then the
// block; a block too short for a record is padded with zeros for the report.
#include "fuzz/fuzzcheck.h"
#include "scan/bitcaptions.h"
#include "scan/scanreport.h"
#include "tests/support/goldens.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

// The report's labels as the user reads them; the value starts in column 31.
constexpr const auto& kLabels = veltrane::test::kReportLabels;
constexpr int kLabelWidth = 30;

void checkRecordFrom(const std::vector<std::uint8_t>& block) {
    // A buffer of exactly the block's size: a read past it is caught.
    const QByteArrayView view(block.data(), qsizetype(block.size()));
    const std::optional<ScanRecord> record = scanRecordFrom(view);
    FUZZ_CHECK(record.has_value() == (block.size() >= std::size_t(kScanRecordSize)),
               "a block of %zu bytes %s a record", block.size(), record ? "gave" : "gave no");
    if (record)
        for (int i = 0; i < kScanRecordSize; ++i)
            FUZZ_CHECK((*record)[i] == block[i], "record byte %d is %d, the block's is %d", i,
                       (*record)[i], block[i]);
}

void checkReport(const ScanRecord& record) {
    // Built once, as the console builds them at start-up.
    static const RegLabels labels = [] {
        RegLabels built;
        SPIRegsLoad(built);
        return built;
    }();
    const QString report = scanReport(labels, record);
    FUZZ_CHECK(report.endsWith(QLatin1String("\r\n")), "the report does not end with CR LF");
    const QStringList lines = report.chopped(2).split(QLatin1String("\r\n"));
    FUZZ_CHECK(lines.size() == kScanRecordSize, "the report has %lld lines",
               static_cast<long long>(lines.size()));
    for (int i = 0; i < kScanRecordSize; ++i) {
        const QString& line = lines[i];
        const QString expected = QLatin1String(kLabels[i]) + QString::number(record[i]);
        FUZZ_CHECK(line == expected, "line %d reads \"%s\", expected \"%s\"", i,
                   printable(line).c_str(), printable(expected).c_str());
        // Read back as a user would: the number from column 31 to the end.
        bool ok = false;
        const int value = line.mid(kLabelWidth).toInt(&ok);
        FUZZ_CHECK(ok && value == record[i], "line %d shows %s for %d", i,
                   printable(line.mid(kLabelWidth)).c_str(), record[i]);
    }
}

void checkBits(std::uint8_t byte, int askedBit) {
    BitTexts captions;
    for (int bit = 0; bit < kBitCount; ++bit) {
        captions[bit] = bitCaption(byte, bit);
        const QString expected = (byte >> bit & 1) ? QStringLiteral("1") : QStringLiteral("0");
        FUZZ_CHECK(captions[bit] == expected, "bit %d of %d shows \"%s\"", bit, byte,
                   printable(captions[bit]).c_str());
    }
    FUZZ_CHECK(byteFromCaptions(captions) == byte, "the captions of %d read back as %d", byte,
               byteFromCaptions(captions));
    for (int bit = 0; bit < kBitCount; ++bit) {
        BitTexts flipped = captions;
        flipped[bit] = flippedCaption(flipped[bit]);
        const int expected = byte ^ (1 << bit);
        FUZZ_CHECK(byteFromCaptions(flipped) == expected,
                   "flipping bit %d of %d reads back as %d, expected %d", bit, byte,
                   byteFromCaptions(flipped), expected);
    }
    // A bit the byte does not have shows "0".
    const bool inRange = askedBit >= 0 && askedBit < kBitCount;
    const QString asked = bitCaption(byte, askedBit);
    FUZZ_CHECK(asked == ((inRange && (byte >> askedBit & 1)) ? u"1" : u"0"),
               "bit %d of %d shows \"%s\"", askedBit, byte, printable(asked).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int askedBit = in.ConsumeIntegralInRange(-4, 12);
    const std::vector<std::uint8_t> block = in.ConsumeRemainingBytes<std::uint8_t>();

    checkRecordFrom(block);
    ScanRecord record{};
    for (std::size_t i = 0; i < record.size() && i < block.size(); ++i)
        record[i] = block[i];
    checkReport(record);
    checkBits(record[kMotionIndex], askedBit);
    checkBits(record[kConfigurationIndex], askedBit);
    return 0;
}
