/*
 * Writes scans as CSV rows and as JSON lines, both with the time first and then one value for each
 * register. The CSV header supplies the names against which the other tests check the row's fields
 * and the JSON keys, so the two formats cannot drift apart unnoticed.
 */
#include "scan/scanrows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <gtest/gtest.h>

namespace veltrane {
namespace {

constexpr const char* kHeader =
    "time,Product_ID,Revision_ID,Motion,Delta_X,Delta_y,SQUAL,Average_Pixel,Maximum_Pixel,"
    "Configuration,Data_Out_L,Data_Out_H,Shutter_L,Shutter_H,Fram_Period_L,Fram_Period_h\n";

// Steps of 18 give each register its own value and still fit a byte, 14 * 18 being 252, so a
// swapped column shows.
ScanRecord counting() {
    ScanRecord r{};
    for (int i = 0; i < kScanRecordSize; ++i)
        r[i] = static_cast<std::uint8_t>(i * 18); // 0 .. 252
    return r;
}

TEST(ScanRows, CsvHeaderIsTimeThenTheRegisterMapsNames) {
    EXPECT_EQ(scanCsvHeader(), QByteArray(kHeader));
}

TEST(ScanRows, CsvRowHasTheTimeWithThreeDecimalsAndEveryValueUnsigned) {
    ScanRecord r{};
    r[0] = 86;
    r[2] = 128;
    r[3] = 253; // a motion count of -3 is still shown as its byte
    r[14] = 255;
    EXPECT_EQ(scanCsvRow(0.0134, r), QByteArray("0.013,86,0,128,253,0,0,0,0,0,0,0,0,0,0,255\n"));
    struct Case {
        double seconds;
        const char* text;
    };
    // Times are rounded, not cut: 12.3456 becomes 12.346. The double nearest to 1.0005 lies just
    // below it and so gives 1.000. A time below zero is written as zero.
    for (const Case& c : {Case{0, "0.000"}, Case{1.0005, "1.000"}, Case{12.3456, "12.346"},
                          Case{-0.5, "0.000"}, Case{3600.25, "3600.250"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_TRUE(scanCsvRow(c.seconds, r).startsWith(QByteArray(c.text) + ','));
    }
}

TEST(ScanRows, CsvRowHasAFieldForEveryHeaderColumn) {
    // trimmed() takes off the line end, which would otherwise stay on the last field.
    const QList<QByteArray> header = scanCsvHeader().trimmed().split(',');
    const QList<QByteArray> row = scanCsvRow(2.5, counting()).trimmed().split(',');
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[0], "2.500");
    for (int i = 0; i < kScanRecordSize; ++i)
        EXPECT_EQ(row[i + 1], QByteArray::number(i * 18)) << header[i + 1].constData();
}

TEST(ScanRows, JsonLineIsOneObjectWithTheSameKeysInTheSameOrder) {
    const QByteArray line = scanJsonLine(0.013, counting());
    ASSERT_TRUE(line.endsWith("}\n"));
    EXPECT_EQ(line.count('\n'), 1);
    // The order is checked on the raw text because QJsonObject sorts its keys and would hide it.
    EXPECT_TRUE(line.startsWith("{\"time\":0.013,\"Product_ID\":0,\"Revision_ID\":18,"))
        << line.constData();

    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.constData();
    EXPECT_DOUBLE_EQ(object.value("time").toDouble(), 0.013);
    const QList<QByteArray> header = scanCsvHeader().trimmed().split(',');
    // A missing key gives -1, which cannot pass for the real 0 of the first register.
    for (int i = 0; i < kScanRecordSize; ++i)
        EXPECT_EQ(object.value(QString::fromLatin1(header[i + 1])).toInt(-1), i * 18)
            << header[i + 1].constData();
    EXPECT_EQ(object.size(), kScanRecordSize + 1);
}

} // namespace
} // namespace veltrane
