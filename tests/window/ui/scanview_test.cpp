// Continuous scanning through the real window, a record at a time as the
// line brings them: every record is handled as it comes (its report, its
// bits, the sums and the mark), and once the records stop the screen shows
// exactly what the controls then hold, the same picture as the window drawn
// afresh.
#include "core/console.h"
#include "tests/support/wait.h"
#include "tests/support/windowprobe.h"
#include "tests/window/widgets/drawable.h"
#include "widgets/datapanel.h"
#include "widgets/picturebox.h"

#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>

namespace veltrane {
namespace {

using test::samePicture;
using test::waitFor;

// Record n of a sensor moving right and up a track pixel a record at the
// first divisor, with the Motion and Configuration bits changing as n does
// and n itself in the shutter bytes.
QByteArray record(int n) {
    const int bytes[] = {0x56,
                         0x01,
                         n % 2 ? 0x81 : 0x01,
                         100,
                         -100 + 200 * (n % 2),
                         90 + n,
                         60,
                         180,
                         n & 0x1F,
                         0,
                         0,
                         n,
                         n >> 8,
                         0x20,
                         0x4E};
    QByteArray out;
    for (const int b : bytes)
        out += char(static_cast<std::uint8_t>(b));
    return out;
}

// What the screen shows of the window: the pixels it was given, not a fresh
// rendering.
QImage onScreen(QWidget& window) {
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage drawnAfresh(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class ScanViewTest : public ::testing::Test, protected test::MemoryWindow {
protected:
    void startScanning(bool details, bool track) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(comm->setIsopen(true).ok());
        control("FrameControls")->setEnabled(true);
        if (details)
            QTest::mouseClick(control<QCheckBox>("CheckDetail"), Qt::LeftButton);
        if (track)
            QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
        console().operations().CommandScanOnClick();
        // The start goes out once the line is quiet.
        ASSERT_TRUE(waitFor([&] { return comm->written.endsWith("\x31\x36"); }));
    }

    // Each record arrives by itself and is handled before the next comes.
    void stream(int from, int to) {
        for (int n = from; n <= to; ++n) {
            comm->feed(record(n));
            waitForRecord(n);
        }
    }

    // The records arrive together, as a read brings those of a few frames:
    // they are handled in one turn of the event loop.
    void streamTogether(int from, int to) {
        QByteArray records;
        for (int n = from; n <= to; ++n)
            records += record(n);
        comm->feed(records);
        waitForRecord(to);
    }

    void waitForRecord(int n) {
        const QString shutter = QStringLiteral("Shutter_L      14 - (R)   =   %1\r\n").arg(n);
        ASSERT_TRUE(waitFor([&] { return text("TextData").contains(shutter); })) << "record " << n;
    }

    // The bits' captions show record n.
    void expectBitsOf(int n) {
        const QByteArray shown = record(n);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(text(QStringLiteral("LabelBitMotion_%1").arg(i)),
                      QString::number((std::uint8_t(shown[2]) >> i) & 1))
                << i;
            EXPECT_EQ(text(QStringLiteral("LabelBitControl_%1").arg(i)),
                      QString::number((std::uint8_t(shown[8]) >> i) & 1))
                << i;
        }
    }
};

TEST_F(ScanViewTest, OnceRecordsStopTheScreenShowsWhatTheControlsHold) {
    struct Case {
        const char* view;
        bool details, track;
    };
    const Case cases[] = {
        {"details and track", true, true},
        {"details alone", true, false},
        {"track alone", false, true},
        {"plain", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        window = std::make_unique<Veltrane>(std::make_unique<MemoryComm>());
        comm = static_cast<MemoryComm*>(&window->comm());
        startScanning(c.details, c.track);
        stream(1, 40);

        // Handled as each came: the sums and the last record's bits.
        EXPECT_EQ(console().track().PosX(), 4000);
        EXPECT_EQ(console().track().PosY(), 0);
        if (c.details)
            expectBitsOf(40);
        if (c.track) {
            EXPECT_EQ(text("LabelXY"), "X = 004000   Y = 000000");
        }

        QImage expected = drawnAfresh(*window);
        EXPECT_TRUE(waitFor([&] { return onScreen(*window) == expected; }));
        EXPECT_TRUE(samePicture(onScreen(*window), expected));

        // Records that come after a pause are shown as well.
        stream(41, 45);
        expected = drawnAfresh(*window);
        EXPECT_TRUE(waitFor([&] { return onScreen(*window) == expected; }));
        EXPECT_TRUE(samePicture(onScreen(*window), expected));

        // Of records handled in one turn, each is handled in full and the
        // controls show the last; the bit 0 of Motion changed at each, and
        // ends as it was before them.
        streamTogether(46, 60);
        QCoreApplication::processEvents();
        EXPECT_EQ(console().track().PosX(), 6000);
        if (c.details)
            expectBitsOf(60);
        if (c.track) {
            EXPECT_EQ(text("LabelXY"), "X = 006000   Y = 000000");
        }
        expected = drawnAfresh(*window);
        EXPECT_TRUE(waitFor([&] { return onScreen(*window) == expected; }));
        EXPECT_TRUE(samePicture(onScreen(*window), expected));
        window.reset();
    }
}

// Encoder lines come a poll at a time and move the panel's view down; polls
// that come within one frame are painted together, and once they stop the
// screen shows every line where the panel holds it.
TEST_F(ScanViewTest, EncoderLinesPaintedTogetherAreOnTheScreenOnceTheyStop) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(comm->setIsopen(true).ok());
    console().operations().CommandEcodeOnClick();
    ASSERT_TRUE(waitFor([&] { return comm->written.endsWith("\x31\x33"); }));
    int line = 0;
    for (int burst = 0; burst < 6; ++burst) {
        // Polls in turns of their own, as fast as the loop goes: within a
        // frame of each other.
        for (int poll = 0; poll < 4; ++poll) {
            QByteArray text;
            for (int i = 0; i <= (burst + poll) % 3; ++i)
                text += QStringLiteral("LINE %1 abcdefghijklmnopqr\r\n").arg(++line).toLatin1();
            comm->arriveNow(text);
            console().TimerUpdCommTimer();
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(text("TextData").startsWith(QStringLiteral("LINE %1 ").arg(line)));
        const QImage expected = drawnAfresh(*window);
        EXPECT_TRUE(waitFor([&] { return onScreen(*window) == expected; })) << "burst " << burst;
        EXPECT_TRUE(samePicture(onScreen(*window), expected)) << "burst " << burst;
    }
}

// The captions that change with every record are drawn without shaping, for
// speed: they must look as shaped text does, to the pixel.
TEST_F(ScanViewTest, CaptionsThatChangeWithEveryRecordLookAsShapedTextDoes) {
    const std::pair<const char*, QStringList> captions[] = {
        {"LabelXY",
         {"X = 000000   Y = 000000", "X = -001234   Y = 004567", "X = 1234567   Y = -2147483648"}},
        {"LabelBitMotion_0", {"0", "1"}},
        {"LabelBitControl_7", {"0", "1"}},
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    control("FrameControls")->setEnabled(true);
    QTest::mouseClick(control<QCheckBox>("CheckDetail"), Qt::LeftButton);
    QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
    for (const auto& [name, texts] : captions) {
        auto* label = control<QLabel>(name);
        ASSERT_EQ(label->font().styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping)
            << name;
        for (const QString& caption : texts) {
            SCOPED_TRACE(caption.toStdString());
            label->setText(caption);
            const QImage unshaped = label->grab().toImage();
            QFont shaped = label->font();
            shaped.setStyleStrategy(QFont::PreferDefault);
            label->setFont(shaped);
            EXPECT_TRUE(samePicture(label->grab().toImage(), unshaped)) << name;
            shaped.setStyleStrategy(QFont::PreferNoShaping);
            label->setFont(shaped);
        }
    }
}

} // namespace
} // namespace veltrane
