/*
 * Builds the text report of a scan and checks it character by character against labels written out
 * here. A block of bytes becomes a record through scanRecordFrom(), SPIRegsLoad() fills the
 * labels, and scanReport() joins the two into lines. The expected labels are kept apart from the
 * register map, so a change to the map shows up as a failure here.
 */
#include "scan/scanreport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace veltrane {
namespace {

// The labels as the report must show them: name part and address part.
const std::array<std::pair<const char*, const char*>, kScanRecordSize> kExpectedLabels{{
    {"Product_ID    ", " 0  - (R)   =   "},
    {"Revision_ID   ", " 1  - (R)   =   "},
    {"Motion        ", " 2  - (R)   =   "},
    {"Delta_X       ", " 3  - (R)   =   "},
    {"Delta_y       ", " 4  - (R)   =   "},
    {"SQUAL         ", " 5  - (R)   =   "},
    {"Average_Pixel ", " 6  - (R)   =   "},
    {"Maximum_Pixel ", " 7  - (R)   =   "},
    {"Configuration ", " 10 - (R/W) =   "},
    {"Data_Out_L    ", " 12 - (R)   =   "},
    {"Data_Out_H    ", " 13 - (R)   =   "},
    {"Shutter_L     ", " 14 - (R)   =   "},
    {"Shutter_H     ", " 15 - (R)   =   "},
    {"Fram_Period_L ", " 16 - (R/W) =   "},
    {"Fram_Period_h ", " 17 - (R/W) =   "},
}};

QString expectedLabel(int i) {
    return QString::fromLatin1(kExpectedLabels[i].first) +
           QString::fromLatin1(kExpectedLabels[i].second);
}

// SPIRegsLoad() fills the array it is given, so the labels have to be loaded before a report is
// made from them.
RegLabels loadedLabels() {
    RegLabels labels;
    SPIRegsLoad(labels);
    return labels;
}

// The index is the place in the record, not the address shown: from index 8 on they part, as entry
// 8 shows address 10 and entry 9 shows 12.
TEST(RegLabels, AreBuiltFromTheRegisterMapInIndexOrder) {
    const RegLabels labels = loadedLabels();
    for (int i = 0; i < kScanRecordSize; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i], expectedLabel(i));
        // 14 characters of name and 16 of address part, padded so that the values line up.
        EXPECT_EQ(labels[i].size(), 30);
    }
}

// A report as the user must see it: every label followed by the value text
// given here, each line ending CR LF.
QString expectedReport(const std::array<const char*, kScanRecordSize>& values) {
    QString text;
    for (int i = 0; i < kScanRecordSize; ++i)
        text += expectedLabel(i) + QString::fromLatin1(values[i]) + QStringLiteral("\r\n");
    return text;
}

struct ReportCase {
    const char* name;
    ScanRecord record;
    std::array<const char*, kScanRecordSize> values;
};

// The last case puts values on both sides of each change in digit count, such as 9 and 10 or 99
// and 100. Since all its values differ, two registers swapped in the report would show as well.
const ReportCase kReportCases[] = {
    {"motion, delta x and delta y set",
     {0, 0, 128, 253, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {"0", "0", "128", "253", "3", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
    {"all zero", {}, {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
    {"all 255",
     {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
     {"255", "255", "255", "255", "255", "255", "255", "255", "255", "255", "255", "255", "255",
      "255", "255"}},
    {"digit-count boundaries, each register its own value",
     {1, 9, 10, 11, 99, 100, 101, 109, 110, 199, 200, 209, 250, 254, 90},
     {"1", "9", "10", "11", "99", "100", "101", "109", "110", "199", "200", "209", "250", "254",
      "90"}},
};

TEST(ScanReport, ShowsEveryByteUnsignedAfterItsLabel) {
    const RegLabels labels = loadedLabels();
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scanReport(labels, c.record), expectedReport(c.values));
    }
}

TEST(ScanReport, HasFifteenCrLfLinesWithValuesInColumn31) {
    const RegLabels labels = loadedLabels();
    const ScanRecord record{0, 0, 128, 253, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const QString report = scanReport(labels, record);

    ASSERT_TRUE(report.endsWith(QStringLiteral("\r\n")));
    QStringList lines = report.split(QStringLiteral("\r\n"));
    // Fifteen line ends split the text into 16 pieces, the last of them empty. It is taken off
    // below so that the remaining indices match the registers.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_TRUE(lines.takeLast().isEmpty());
    // Counting CR and LF apart also finds a stray one that the split on the pair would leave
    // inside a line.
    EXPECT_EQ(report.count(u'\n'), 15);
    EXPECT_EQ(report.count(u'\r'), 15);

    const char* values[] = {"0", "0", "128", "253", "3", "0", "0", "0",
                            "0", "0", "0",   "0",   "0", "0", "0"};
    for (int i = 0; i < kScanRecordSize; ++i) {
        SCOPED_TRACE(i);
        // Index 29 is the last blank of the 30-character label, so the value begins at index 30,
        // which is column 31.
        EXPECT_EQ(lines[i].at(29), u' ');
        EXPECT_EQ(lines[i].mid(30), QString::fromLatin1(values[i]));
    }
}

TEST(ScanRecordFrom, TakesTheFirstFifteenBytesUnsigned) {
    QByteArray block;
    for (int i = 0; i < 15; ++i)
        block += char(0xF1 + i); // 0xF1 .. 0xFF: bytes a signed char would turn negative
    const std::optional<ScanRecord> record = scanRecordFrom(block);
    ASSERT_TRUE(record.has_value());
    // Read as signed, the first byte 0xF1 would be -15 instead of 241 and the comparison would
    // fail.
    for (int i = 0; i < kScanRecordSize; ++i)
        EXPECT_EQ((*record)[i], 0xF1 + i) << i;

    // Two bytes more than a record needs: they are ignored and do not make the block invalid.
    const std::optional<ScanRecord> longer = scanRecordFrom(block + QByteArray("\x01\x02", 2));
    ASSERT_TRUE(longer.has_value());
    EXPECT_EQ(*longer, *record);
}

TEST(ScanRecordFrom, RefusesAShortBlock) {
    // 14 is the longest block that is still too short. A partial record is refused, not filled up
    // with zeros.
    for (int size : {0, 1, 14}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(scanRecordFrom(QByteArray(size, '\x07')).has_value());
    }
}

} // namespace
} // namespace veltrane
