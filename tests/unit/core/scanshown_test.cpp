// Each scan record the console handles is handed on, after its report, track
// and panels, with the time its bytes came off the line: what the plots of
// the registers over time are drawn from.
#include "tests/support/fakeviews.h"
#include "tests/support/wait.h"
#include "tests/support/wirebytes.h"

#include <QThread>
#include <gtest/gtest.h>

#include <vector>

using namespace veltrane;
using veltrane::test::bytes;
using veltrane::test::CoreRig;
using veltrane::test::scanRecord;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

class ScanShown : public ::testing::Test {
protected:
    struct Shown {
        ScanRecord record;
        LineClock::time_point at;
        QString panel; // what the data panel held when it came
        std::int32_t posX;
    };
    void SetUp() override {
        QObject::connect(
            &r.console, &Console::scanShown,
            [this](const ScanRecord& record, LineClock::time_point at) {
                shown.push_back({record, at, r.w.TextData.value, r.console.track().PosX()});
            });
    }
    static ScanRecord asRecord(const QByteArray& block) {
        ScanRecord record{};
        for (int i = 0; i < 15; ++i)
            record[std::size_t(i)] = static_cast<std::uint8_t>(block.at(i));
        return record;
    }

    CoreRig r;
    std::vector<Shown> shown;
};

TEST_F(ScanShown, EachHandledRecordIsHandedOnAfterItsReportAndTrack) {
    // A single scan, then continuous scanning with the bit panels shown.
    r.ops().CommandSingleScanClick();
    ASSERT_TRUE(r.idle());
    const QByteArray first = scanRecord({{3, 5}, {5, 87}, {11, 0x34}, {12, 0x12}});
    r.comm.feed(first);
    ASSERT_TRUE(waitFor([&] { return shown.size() == 1; }));
    r.w.CheckDetail.checked = true;
    r.console.CheckDetailClick();
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    const QByteArray second = scanRecord({{2, 0x80}, {3, 0xFF}});
    r.comm.feed(second);
    ASSERT_TRUE(waitFor([&] { return shown.size() == 2; }));

    EXPECT_EQ(shown[0].record, asRecord(first));
    EXPECT_EQ(shown[1].record, asRecord(second));
    // The report and the track already took the record.
    EXPECT_TRUE(shown[0].panel.contains("SQUAL          5  - (R)   =   87\r\n"));
    EXPECT_EQ(shown[0].posX, 5);
    EXPECT_EQ(shown[1].posX, 4);
}

TEST_F(ScanShown, NothingButAWholeScanRecordIsHandedOn) {
    r.ops().CommandReadRegClick();
    ASSERT_TRUE(r.idle());
    r.comm.feed(bytes({7}));
    ASSERT_TRUE(waitFor([&] { return r.w.TextBuff.value == "7"; }));
    r.ops().CommandFrameClick();
    ASSERT_TRUE(r.idle());
    r.comm.feed(QByteArray(256, '\x01'));
    ASSERT_TRUE(waitFor([&] { return r.w.LabelNumFrame.value == "1"; }));
    // A short block on the scan path is dropped whole.
    r.ops().CommandSingleScanClick();
    ASSERT_TRUE(r.idle());
    r.comm.setInputlength(0);
    r.comm.setOncommreceivethreshold(1);
    r.w.LabelTimer.value.clear();
    r.comm.feed(QByteArray(14, '\x05'));
    ASSERT_TRUE(waitFor([&] { return !r.w.LabelTimer.value.isEmpty(); }));
    settle(20);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ScanShown, ABacklogKeepsTheTimesItsRecordsCameAt) {
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    // Three records come 40 ms apart while the console is busy elsewhere
    // (nothing runs the event loop), then are handled one after another.
    std::vector<LineClock::time_point> fedAt;
    for (int n = 0; n < 3; ++n) {
        if (n > 0)
            QThread::msleep(40);
        fedAt.push_back(LineClock::now());
        r.comm.arriveNow(scanRecord({{5, n}}));
    }
    const LineClock::time_point allFed = LineClock::now();
    ASSERT_TRUE(waitFor([&] { return shown.size() == 3; }));
    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(shown[n].record[5], n);
        EXPECT_GE(shown[n].at, fedAt[n]) << n;
        if (n + 1 < 3) {
            EXPECT_LT(shown[n].at, fedAt[n + 1]) << n << ": not when it was handled";
        }
    }
    EXPECT_LE(shown[2].at, allFed);
    // Two records in one read came off the line together.
    r.comm.feed(scanRecord({{5, 9}}) + scanRecord({{5, 10}}));
    ASSERT_TRUE(waitFor([&] { return shown.size() == 5; }));
    EXPECT_EQ(shown[3].at, shown[4].at);
}

} // namespace
