// The console on the chain a lab really has: the board streams, behind a USB
// adapter that hands its bytes on every 16 ms, reached directly or through
// ser2net; the window's operations that stop a stream and ask for a reply
// show the board's reply to that request, never the tail of the stream.
#include "tests/e2e/consolewindow.h"
#include "tests/support/boardsim.h"
#include "tests/support/relayedboard.h"

#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using namespace veltrane;
using namespace veltrane::test;

namespace {

constexpr int kTries = 5;

// The values a fifteen-line report shows, in its order.
QList<int> reportValues(const QString& report) {
    QList<int> values;
    for (const QString& line : report.split("\r\n", Qt::SkipEmptyParts))
        values << line.mid(30).toInt();
    return values;
}

class ChainWindow : public ::testing::TestWithParam<LineKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(chain.isValid());
        console = std::make_unique<ConsoleWindow>(QStringList{chain.device()});
        ASSERT_TRUE(console->choose(0));
    }
    bool idle() {
        return waitFor([&] { return !console->console().operations().busy(); });
    }

    RelayedBoard chain{GetParam(), 6};
    LineRelay& relay = chain.relay;
    std::unique_ptr<ConsoleWindow> console;
};

} // namespace

TEST_P(ChainWindow, ScanSpiRegsAfterEncoderLinesShowsTheBoardsRecord) {
    for (int n = 0; n < kTries; ++n) {
        SCOPED_TRACE(n);
        console->click("CommandEcodeOn");
        ASSERT_TRUE(waitFor([&] { return console->text("TextData").count("ENC ") >= 2; }));
        console->click("CommandSingleScan");
        ASSERT_TRUE(idle());
        ASSERT_TRUE(waitFor([&] { return console->text("TextData").startsWith("Product_ID"); }));
        settle(100); // nothing more comes: the board's last fifteen bytes are its record
        const QByteArray record = relay.boardSentLast(15);
        ASSERT_EQ(record.size(), 15);
        EXPECT_EQ(reportValues(console->text("TextData")), byteValues(record));
    }
}

TEST_P(ChainWindow, FrameAfterContinuousScanningShowsTheBoardsFrame) {
    for (int n = 0; n < kTries; ++n) {
        SCOPED_TRACE(n);
        console->click("CommandScanOn");
        ASSERT_TRUE(waitFor([&] { return console->text("TextData").startsWith("Product_ID"); }));
        settle(100);
        console->click("CommandFrame");
        ASSERT_TRUE(idle());
        ASSERT_TRUE(
            waitFor([&] { return console->text("LabelNumFrame") == QString::number(n + 1); }));
        settle(100);
        const QByteArray frame = relay.boardSentLast(256);
        ASSERT_EQ(frame.size(), 256);
        const QImage picture = console->screenPicture("PictureTest");
        int wrong = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Column by column from the bottom left, four screen pixels a sensor pixel.
                const int byte = 16 * (x / 4) + (63 - y) / 4;
                const int grey = static_cast<std::uint8_t>(frame[byte]) & 0x3F;
                if (picture.pixelColor(x, y) != QColor(grey, grey, grey))
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        console->click("CommandSingleScan"); // clears the report for the next try
        ASSERT_TRUE(idle());
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ChainWindow, ::testing::Values(LineKind::Direct, LineKind::Rfc2217),
                         LineParamName());

// The console's host stalls behind a network port while the board streams
// faster than the wire: everything comes at once when it goes on, far more
// than the input buffer holds. Whole records give way, the report stays a
// whole record, and the waiting-count box tells how much was lost.
TEST(StalledConsole, AFullBufferKeepsTheReportAWholeRecord) {
    BoardSim board({"--scan-interval", "0", "--no-pace", "--seed", "9"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(LineKind::Tcp, {board.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console(line.devices());
    ASSERT_TRUE(console.choose(0));
    console.click("CommandScanOn");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").startsWith("Product_ID"); }));
    // The event loop stops, as a host does that is stopped or swapping.
    QThread::sleep(3);
    ASSERT_TRUE(waitFor([&] { return console.window->comm().droppedBytes() > 0; }, 10000));
    for (int n = 0; n < 20; ++n) {
        settle(20);
        const QList<int> values = reportValues(console.text("TextData"));
        ASSERT_EQ(values.size(), 15);
        EXPECT_EQ(values[0], 86) << "Product_ID, report " << n;
        EXPECT_EQ(values[1], 17) << "Revision_ID, report " << n;
    }
    console.click("CommandScanOff");
    settle(500);
    const std::uint64_t dropped = console.window->comm().droppedBytes();
    EXPECT_EQ(dropped % 15, 0u);
    const QString tip = console.control("TextBuffer")->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("%1 bytes (%2 whole").arg(dropped).arg(dropped / 15)))
        << tip.toStdString();
}
