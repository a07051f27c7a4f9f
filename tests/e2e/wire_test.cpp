// The console on a real X server, talking through the kernel's tty layer to a
// scripted peer at the board's end of a pseudo-terminal: bytes on the wire,
// port selection, and what the window shows of the replies.
#include "consolewindow.h"
#include "ptypeer.h"
#include "wirebytes.h"

#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>

using namespace veltrane;
using namespace veltrane::test;

namespace {

class OnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.isValid());
        ASSERT_TRUE(console.choose(0)) << "Comm1 is the peer's pty";
    }
    // Bytes the console put on the wire for one action.
    QByteArray wireOf(const std::function<void()>& action, int expected) {
        peer.read();
        action();
        QByteArray got = peer.readExactly(expected);
        got += peer.readFor(30); // and nothing more
        return got;
    }
    void waitForTime() {
        ASSERT_TRUE(waitFor([&] { return !console.text("LabelTimer").isEmpty(); }));
    }

    PtyPeer peer;
    ConsoleWindow console{{peer.device()}};
};

} // namespace

TEST(WindowUnderX, IsTitledFixedAndNotResizable) {
    ConsoleWindow console;
    Veltrane& w = *console.window;
    EXPECT_EQ(w.windowTitle(), "Veltrane v1.1");
    EXPECT_EQ(w.geometry().size(), QSize(630, 486)) << "the client area";
    EXPECT_EQ(QApplication::focusWidget(), console.control("ComboPort"));

    // What the window manager is told: minimum and maximum size equal.
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(w.winId()), "WM_NORMAL_HINTS"});
    ASSERT_TRUE(xprop.waitForFinished(5000));
    const QString hints = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    EXPECT_TRUE(hints.contains("minimum size: 630 by 486")) << hints.toStdString();
    EXPECT_TRUE(hints.contains("maximum size: 630 by 486")) << hints.toStdString();

    // A resize request is refused.
    w.resize(800, 600);
    settle(50);
    EXPECT_EQ(w.size(), QSize(630, 486));
    // The picture boxes' drawable areas, as the screen has them.
    EXPECT_EQ(console.screenPicture("PictureTest").size(), QSize(64, 64));
}

TEST_F(OnPty, EveryClickPutsItsBytesOnTheWireInOrder) {
    struct Case {
        const char* button;
        const char* address;
        const char* data;
        QByteArray wire;
    };
    const Case cases[] = {
        {"CommandReadReg", "10", "", bytes({0x30, 0x35, 0x30, 0x32, 0x8A})},
        {"CommandReadReg", "200", "", bytes({0x30, 0x35, 0x30, 0x32, 0x48})},
        {"CommandWriteReg", "10", "", bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x00})},
        {"CommandWriteReg", "100", "5", bytes({0x30, 0x35, 0x30, 0x32, 0x24, 0x05})},
        {"CommandSingleScan", "0", "", bytes({0x30, 0x35, 0x30, 0x32, 0x34})},
        {"CommandScanOn", "0", "", bytes({0x30, 0x32, 0x31, 0x36})},
        {"CommandScanOn", "0", "", QByteArray()}, // already on: writes nothing
        {"CommandScanOff", "0", "", bytes({0x30, 0x35})},
        {"CommandEcodeOn", "0", "", bytes({0x30, 0x35, 0x31, 0x33})},
        {"CommandEcodeOff", "0", "", bytes({0x30, 0x32})},
        {"CommandFrame", "0", "", bytes({0x30, 0x35, 0x30, 0x32, 0x37})},
        {"CommandScanFrameOff", "0", "", QByteArray()},
    };
    for (const Case& c : cases) {
        console.setText("TextReg", c.address);
        console.setText("TextBuff", c.data);
        EXPECT_EQ(wireOf([&] { console.click(c.button); }, c.wire.size()).toHex(' '),
                  c.wire.toHex(' '))
            << c.button << " " << c.address << " " << c.data;
    }
}

TEST_F(OnPty, TheFrameTickAsksOnlyWhileNoFrameIsPending) {
    // The first tick asks; with no answer, later ticks ask nothing.
    const QByteArray first = wireOf([&] { console.click("CommandScanFrameOn"); }, 5);
    EXPECT_EQ(first.toHex(' '), bytes({0x30, 0x35, 0x30, 0x32, 0x37}).toHex(' '));
    EXPECT_TRUE(peer.readFor(700).isEmpty());
    // The frame arrives; the next tick asks again.
    peer.write(QByteArray(256, '\x10'));
    ASSERT_TRUE(waitFor([&] { return console.text("LabelNumFrame") == "1"; }));
    EXPECT_EQ(peer.readExactly(5, 2000).toHex(' '),
              bytes({0x30, 0x35, 0x30, 0x32, 0x37}).toHex(' '));
    console.click("CommandScanFrameOff");
}

TEST_F(OnPty, ASingleValueAnswersAReadAndTheTimeIsShown) {
    for (int value : {255, 0}) {
        console.setText("TextReg", "2");
        wireOf([&] { console.click("CommandReadReg"); }, 5);
        EXPECT_EQ(console.text("TextBuff"), "");
        console.control<QLabel>("LabelTimer")->clear();
        peer.write(bytes({value}));
        waitForTime();
        EXPECT_EQ(console.text("TextBuff"), QString::number(value));
        EXPECT_TRUE(QRegularExpression("^Operation Time = \\d+ ms$")
                        .match(console.text("LabelTimer"))
                        .hasMatch());
    }
}

TEST_F(OnPty, TheScanReportIsReadBackFromThePanel) {
    wireOf([&] { console.click("CommandSingleScan"); }, 5);
    peer.write(scanRecord({{2, 128}, {3, 253}, {4, 3}}));
    waitForTime();
    const QStringList lines = console.text("TextData").split("\r\n");
    ASSERT_EQ(lines.size(), 16) << "fifteen lines, each ending CR LF";
    EXPECT_EQ(lines[15], "");
    const char* names[] = {"Product_ID",    "Revision_ID",   "Motion",        "Delta_X",
                           "Delta_y",       "SQUAL",         "Average_Pixel", "Maximum_Pixel",
                           "Configuration", "Data_Out_L",    "Data_Out_H",    "Shutter_L",
                           "Shutter_H",     "Fram_Period_L", "Fram_Period_h"};
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(lines[i].startsWith(names[i])) << lines[i].toStdString();
        const QString value = i == 2 ? "128" : i == 3 ? "253" : i == 4 ? "3" : "0";
        EXPECT_EQ(lines[i].mid(30), value) << "value in column 31: " << lines[i].toStdString();
    }
    EXPECT_EQ(lines[8], "Configuration  10 - (R/W) =   0");
    EXPECT_TRUE(console.console().state().ScanActive) << "no details: ScanActive stays";

    console.click("CheckDetail");
    wireOf([&] { console.click("CommandSingleScan"); }, 5);
    console.control<QLabel>("LabelTimer")->clear();
    peer.write(scanRecord({{2, 0x81}, {8, 0x10}}));
    waitForTime();
    EXPECT_FALSE(console.console().state().ScanActive) << "details: a single scan ends";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(console.text(QString("LabelBitMotion_%1").arg(i)),
                  (i == 0 || i == 7) ? "1" : "0");
        EXPECT_EQ(console.text(QString("LabelBitControl_%1").arg(i)), i == 4 ? "1" : "0");
    }

    // A toggle from all-zero Configuration labels, here after a scan that set bit 4.
    console.control<QLabel>("LabelBitControl_4")->setText("0");
    const QByteArray toggle = wireOf([&] { console.click("CommandChangeControl_4"); }, 11);
    EXPECT_EQ(toggle.toHex(' '),
              bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x10, 0x30, 0x35, 0x30, 0x32, 0x34}).toHex(' '));

    // During continuous scanning a toggle stops it and one scan answers.
    wireOf([&] { console.click("CommandScanOn"); }, 4);
    const QByteArray during = wireOf([&] { console.click("CommandChangeControl_0"); }, 11);
    // Bit 4 is still "1" from the toggle before.
    EXPECT_EQ(during.toHex(' '),
              bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x11, 0x30, 0x35, 0x30, 0x32, 0x34}).toHex(' '));
    EXPECT_FALSE(console.console().state().ScanContinuous);
}

TEST_F(OnPty, FramesOnTheScreen) {
    auto frameWith = [](std::initializer_list<std::pair<int, int>> set) {
        QByteArray block(256, '\0');
        for (const auto& [index, value] : set)
            block[index] = static_cast<char>(value);
        return block;
    };
    // Grey squares of 4 x 4 where the byte says, black elsewhere; rows from the bottom.
    auto expected = [](std::initializer_list<std::pair<int, int>> greyAt, int grey) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 0));
        for (const auto& [column, rowFromBottom] : greyAt)
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                    image.setPixelColor(column * 4 + x, 63 - (rowFromBottom * 4 + y),
                                        QColor(grey, grey, grey));
        return image;
    };
    struct Case {
        const char* what;
        QByteArray block;
        QImage picture;
    };
    QImage uniform(64, 64, QImage::Format_RGB32);
    uniform.fill(QColor(63, 63, 63));
    const Case cases[] = {
        {"all 0xFF", QByteArray(256, '\xFF'), uniform},
        {"byte 0: bottom-left", frameWith({{0, 0x3F}}), expected({{0, 0}}, 63)},
        {"byte 15: top-left", frameWith({{15, 0x3F}}), expected({{0, 15}}, 63)},
        {"byte 16: second column bottom", frameWith({{16, 0x3F}}), expected({{1, 0}}, 63)},
        {"byte 240: bottom-right", frameWith({{240, 0x3F}}), expected({{15, 0}}, 63)},
        {"byte 255: top-right", frameWith({{255, 0x3F}}), expected({{15, 15}}, 63)},
        {"bits 6 and 7 are no grey", frameWith({{0, 0x40}, {1, 0x80}, {2, 0xC0}}), expected({}, 0)},
    };
    int count = 0;
    for (const Case& c : cases) {
        wireOf([&] { console.click("CommandFrame"); }, 5);
        peer.write(c.block);
        ++count;
        ASSERT_TRUE(waitFor([&] {
            return console.text("LabelNumFrame") == QString::number(count);
        })) << c.what;
        EXPECT_EQ(console.screenPicture("PictureTest"), c.picture) << c.what;
    }
}

TEST_F(OnPty, TheEncoderWorkedExampleReadBackFromThePanel) {
    wireOf([&] { console.click("CommandEcodeOn"); }, 4);
    struct Poll {
        QByteArray sent;
        QString carry;
        QString panel;
    };
    const Poll polls[] = {
        {"A\nB\nC", "C", "B\nA\n"},
        {"D\nE", "E", "CD\nB\nA\n"},
        {"F", "EF", "CD\nB\nA\n"},
        {"\n", "", "EF\nCD\nB\nA\n"},
        {"G\n\nH\n", "", "H\n\nG\nEF\nCD\nB\nA\n"},
        {"T1\r\nT2\r\n", "", "T2\r\nT1\r\nH\n\nG\nEF\nCD\nB\nA\n"},
    };
    for (const Poll& p : polls) {
        peer.write(p.sent);
        EXPECT_TRUE(waitFor([&] {
            return console.console().LineCarry() == p.carry && console.text("TextData") == p.panel;
        })) << p.sent.toStdString()
            << " gave carry [" << console.console().LineCarry().toStdString() << "] panel ["
            << console.text("TextData").toStdString() << "]";
        settle(120); // more than two polls: nothing changes after the text is taken
        EXPECT_EQ(console.text("TextData"), p.panel);
    }

    // Encoder Off, then On: the unfinished line goes on.
    peer.write("unfin");
    ASSERT_TRUE(waitFor([&] { return console.console().LineCarry() == "unfin"; }));
    wireOf([&] { console.click("CommandEcodeOff"); }, 2);
    wireOf([&] { console.click("CommandEcodeOn"); }, 4);
    peer.write("ished\n");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").startsWith("unfinished\nT2\r\n"); }));

    // A scan report replaces the lines; a later run puts its lines in front.
    wireOf([&] { console.click("CommandSingleScan"); }, 5);
    peer.write(scanRecord({}));
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").startsWith("Product_ID"); }));
    EXPECT_EQ(console.text("TextData").count("\r\n"), 15);
    wireOf([&] { console.click("CommandEcodeOn"); }, 4);
    peer.write("new\n");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").startsWith("new\nProduct_ID"); }));
}

TEST_F(OnPty, BytesFrom0x80To0xFFReachThePanelUnchanged) {
    wireOf([&] { console.click("CommandEcodeOn"); }, 4);
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(static_cast<char>(b));
    peer.write(high + "\n");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").size() == 129; }));
    EXPECT_EQ(console.text("TextData"), QString::fromLatin1(high) + "\n");
}

TEST_F(OnPty, TextsThatAreNoByteAreRefusedWithNothingSent) {
    const std::pair<const char*, const char*> cases[] = {
        {"TextReg", "abc"}, {"TextReg", ""}, {"TextBuff", "-5"}};
    for (const auto& [box, text] : cases) {
        console.setText("TextReg", "10");
        console.setText("TextBuff", "1");
        console.setText(box, text);
        peer.read();
        console.click("CommandWriteReg");
        const auto [said, detail] = console.dismissMessage();
        EXPECT_TRUE(said.contains("whole number from 0 to 255")) << said.toStdString();
        EXPECT_TRUE(peer.readFor(50).isEmpty()) << box << "=" << text;
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == console.control(box); }));
        EXPECT_EQ(console.control<QLineEdit>(box)->selectedText(), text);
    }
}

TEST(PortsOnPty, AMissingPortShowsOneMessageThenAGoodChoiceWorks) {
    PtyPeer peer;
    ConsoleWindow console{{"/dev/veltrane-missing", peer.device()}};
    EXPECT_FALSE(console.choose(0));
    const auto [said, detail] = console.dismissMessage();
    EXPECT_EQ(said, "Selected Comm Port Not Available");
    EXPECT_TRUE(detail.contains("/dev/veltrane-missing")) << detail.toStdString();
    settle(50);
    EXPECT_TRUE(shownMessageBoxes().isEmpty());
    EXPECT_EQ(console.control<QComboBox>("ComboPort")->currentIndex(), -1);
    EXPECT_TRUE(console.control("ComboPort")->isEnabled());
    EXPECT_TRUE(console.control("FrameControls")->isEnabled());
    EXPECT_FALSE(console.window->comm().isopen());

    // The panel works without a port, and nothing reaches any wire.
    for (const char* button :
         {"CommandReadReg", "CommandSingleScan", "CommandScanOn", "CommandEcodeOn", "CommandFrame"})
        console.click(button);
    EXPECT_TRUE(console.console().state().FramePending);

    EXPECT_TRUE(console.choose(1));
    EXPECT_FALSE(console.control("ComboPort")->isEnabled());
    EXPECT_EQ(console.control<QComboBox>("ComboPort")->currentText(), "Comm2");
    console.click("CommandSingleScan");
    EXPECT_EQ(peer.readExactly(5).toHex(' '), bytes({0x30, 0x35, 0x30, 0x32, 0x34}).toHex(' '));
}

TEST(PortsOnPty, APortThatDisappearsIsReportedOnceAndTheListIsUsableAgain) {
    auto gone = std::make_unique<PtyPeer>();
    PtyPeer spare;
    ConsoleWindow console{{gone->device(), spare.device()}};
    ASSERT_TRUE(console.choose(0));
    console.click("CommandScanOn");
    gone.reset(); // the board's end hangs up
    const auto [said, detail] = console.dismissMessage();
    EXPECT_EQ(said, "Selected Comm Port Not Available");
    EXPECT_TRUE(detail.contains("went away")) << detail.toStdString();
    settle(300);
    EXPECT_TRUE(shownMessageBoxes().isEmpty()) << "no repeated boxes";
    EXPECT_FALSE(console.window->comm().isopen());
    EXPECT_TRUE(console.control("ComboPort")->isEnabled());
    console.click("CommandFrame"); // sends nothing, fails nothing

    EXPECT_TRUE(console.choose(1));
    console.click("CommandEcodeOff");
    EXPECT_EQ(spare.readExactly(2).toHex(' '), bytes({0x30, 0x32}).toHex(' '));
}

TEST(PortsOnPty, ABusyPortSaysAnotherProgramHoldsIt) {
    PtyPeer peer;
    ConsoleWindow first{{peer.device()}};
    ASSERT_TRUE(first.choose(0));
    ConsoleWindow second{{peer.device()}};
    EXPECT_FALSE(second.choose(0));
    const auto [said, detail] = second.dismissMessage();
    EXPECT_TRUE(detail.contains("another program")) << detail.toStdString();
}
