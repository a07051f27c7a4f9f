// The console on a real X server, talking to a scripted peer at the board's
// end of a pseudo-terminal, through the kernel's tty layer or through a real
// ser2net (each case runs on every line): bytes on the wire, port selection,
// and what the window shows of the replies.
#include "tests/e2e/consolewindow.h"
#include "tests/support/boardsim.h"
#include "tests/support/ptypeer.h"
#include "tests/support/wirebytes.h"

#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <termios.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {

class OnLine : public ::testing::TestWithParam<LineKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.isValid());
        ASSERT_TRUE(line.isValid()) << "ser2net serves the peer (scripts/install-deps installs it)";
        ASSERT_TRUE(console.choose(0)) << "Comm1 is the peer's line";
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
    BoardLine line{GetParam(), {peer.device()}};
    ConsoleWindow console{line.devices()};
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

TEST_P(OnLine, EveryClickPutsItsBytesOnTheWireInOrder) {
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

TEST_P(OnLine, TheFrameTickAsksOnlyWhileNoFrameIsPending) {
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

TEST_P(OnLine, ASingleValueAnswersAReadAndTheTimeIsShown) {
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

TEST_P(OnLine, TheScanReportIsReadBackFromThePanel) {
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

TEST_P(OnLine, FramesOnTheScreen) {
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

TEST_P(OnLine, TheEncoderWorkedExampleReadBackFromThePanel) {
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

TEST_P(OnLine, BytesFrom0x80To0xFFReachThePanelUnchanged) {
    wireOf([&] { console.click("CommandEcodeOn"); }, 4);
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high.append(static_cast<char>(b));
    peer.write(high + "\n");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").size() == 129; }));
    EXPECT_EQ(console.text("TextData"), QString::fromLatin1(high) + "\n");
}

TEST_P(OnLine, TextsThatAreNoByteAreRefusedWithNothingSent) {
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

TEST_P(OnLine, ChoosingThePortSetsTheLineTo57600EightNoneOne) {
    auto* combo = console.control<QComboBox>("ComboPort");
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->currentText(), "Comm1");
    EXPECT_TRUE(console.control("FrameControls")->isEnabled());
    // The list's tooltip names what the entry maps to: a device or an address,
    // looked up once the window has shown.
    EXPECT_TRUE(
        waitFor([&] { return combo->itemData(0, Qt::ToolTipRole).toString() == line.device(); }));
    EXPECT_EQ(combo->itemData(0, Qt::ToolTipRole).toString(), line.device());
    // Over rfc2217:// ser2net set the line as the console asked, from 9600.
    const termios settings = peer.lineSettings();
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B57600));
    EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B57600));
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_TRUE(peer.readFor(50).isEmpty()) << "opening sends the board nothing";
}

INSTANTIATE_TEST_SUITE_P(Lines, OnLine, everyLine(), LineParamName());

namespace {

class Ports : public ::testing::TestWithParam<LineKind> {};

// An entry that cannot be opened, and what the message must name.
struct Unopenable {
    QString device;
    QString reason;
};

} // namespace

// On the direct line, a device that is not there. Through ser2net: a port
// nothing listens on, a host nobody knows, and a device the server cannot
// open. Each shows the one message, naming the address and why.
TEST_P(Ports, AnEntryThatCannotBeOpenedShowsOneMessageThenAGoodChoiceWorks) {
    PtyPeer peer;
    BoardLine line(GetParam(), {peer.device()});
    ASSERT_TRUE(line.isValid());
    std::unique_ptr<BoardLine> noDevice;
    QList<Unopenable> entries;
    if (line.isRemote()) {
        noDevice =
            std::make_unique<BoardLine>(GetParam(), QStringList{"/dev/veltrane-no-such-device"});
        ASSERT_TRUE(noDevice->isValid());
        entries = {{line.url("127.0.0.1", unusedLoopbackPort()), "(connection refused)"},
                   {line.url("veltrane-no-such-host.invalid", 3001), "(no such host)"},
                   {noDevice->device(), "Device open failure"}};
    } else {
        entries = {{"/dev/veltrane-missing", "not present"}};
    }
    QStringList devices;
    for (const Unopenable& entry : entries)
        devices << entry.device;
    const int good = static_cast<int>(devices.size());
    ConsoleWindow console{devices << line.device()};

    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].device.toStdString());
        EXPECT_FALSE(console.choose(i));
        const auto [said, detail] = console.dismissMessage();
        EXPECT_EQ(said, "Selected Comm Port Not Available");
        EXPECT_TRUE(detail.contains(entries[i].device)) << detail.toStdString();
        EXPECT_TRUE(detail.contains(entries[i].reason)) << detail.toStdString();
        settle(50);
        EXPECT_TRUE(shownMessageBoxes().isEmpty());
        EXPECT_EQ(console.control<QComboBox>("ComboPort")->currentIndex(), -1);
        EXPECT_TRUE(console.control("ComboPort")->isEnabled());
        EXPECT_TRUE(console.control("FrameControls")->isEnabled());
        EXPECT_FALSE(console.window->comm().isopen());
    }

    // The panel works without a port, and nothing reaches any wire.
    for (const char* button :
         {"CommandReadReg", "CommandSingleScan", "CommandScanOn", "CommandEcodeOn", "CommandFrame"})
        console.click(button);
    EXPECT_TRUE(console.console().state().FramePending);

    EXPECT_TRUE(console.choose(good));
    EXPECT_FALSE(console.control("ComboPort")->isEnabled());
    EXPECT_EQ(console.control<QComboBox>("ComboPort")->currentText(),
              QStringLiteral("Comm%1").arg(good + 1));
    console.click("CommandSingleScan");
    EXPECT_EQ(peer.readExactly(5).toHex(' '), bytes({0x30, 0x35, 0x30, 0x32, 0x34}).toHex(' '));
}

// The board's end hangs up; through ser2net the server then closes the
// connection.
TEST_P(Ports, APortThatDisappearsIsReportedOnceAndTheListIsUsableAgain) {
    auto gone = std::make_unique<PtyPeer>();
    PtyPeer spare;
    BoardLine line(GetParam(), {gone->device(), spare.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    console.click("CommandScanOn");
    EXPECT_EQ(gone->readExactly(4).toHex(' '), bytes({0x30, 0x32, 0x31, 0x36}).toHex(' '));
    gone.reset();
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

// The simulator scans back to back; then its line ends: on the direct line
// the simulator stops, through ser2net the server stops (as a service stop
// ends it), which no local device can do.
TEST_P(Ports, TheLineEndingWhileScanningIsOneLostPortAndAQuietConsole) {
    BoardSim board({"--scan-interval", "0"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(GetParam(), {board.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    int reports = 0;
    QObject::connect(&console.window->comm(), &SerialControl::PortEvent, console.window.get(),
                     [&] { ++reports; });
    console.click("CommandScanOn");
    ASSERT_TRUE(waitFor([&] { return reports >= 50; }, 10000)) << reports;

    if (line.isRemote())
        line.stopServer();
    else
        board.stop();
    const auto [said, detail] = console.dismissMessage();
    EXPECT_EQ(said, "Selected Comm Port Not Available");
    EXPECT_TRUE(detail.contains(line.device() + ", which went away")) << detail.toStdString();
    settle(300);
    EXPECT_TRUE(shownMessageBoxes().isEmpty()) << "no repeated boxes";
    EXPECT_FALSE(console.window->comm().isopen());
    // Quiet: no mode left on, no button left red.
    EXPECT_FALSE(console.console().state().ScanContinuous);
    EXPECT_EQ(console.control<QPushButton>("CommandScanOn")
                  ->palette()
                  .color(QPalette::Active, QPalette::Button),
              console.console().state().NormalBackColor);
    EXPECT_TRUE(console.control("ComboPort")->isEnabled());
}

// A second console on the same board. Through ser2net the server answers it
// "Port already in use" and closes; that text is never taken for board data.
TEST_P(Ports, ABusyPortSaysAnotherProgramHoldsIt) {
    PtyPeer peer;
    BoardLine line(GetParam(), {peer.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow first{line.devices()};
    ASSERT_TRUE(first.choose(0));
    ConsoleWindow second{line.devices()};
    EXPECT_FALSE(second.choose(0));
    const auto [said, detail] = second.dismissMessage();
    EXPECT_TRUE(detail.contains("another program")) << detail.toStdString();
    if (line.isRemote()) {
        EXPECT_TRUE(detail.contains("(in use)")) << detail.toStdString();
    }

    // The first keeps its line.
    first.setText("TextReg", "0");
    first.click("CommandReadReg");
    EXPECT_EQ(peer.readExactly(5).right(1), bytes({0x80}));
    peer.write(bytes({0x56}));
    EXPECT_TRUE(waitFor([&] { return first.text("TextBuff") == "86"; }));
}

INSTANTIATE_TEST_SUITE_P(Lines, Ports, everyLine(), LineParamName());

namespace {

// A server that takes the connection and says nothing: an rfc2217:// open
// waits for it to speak, a tcp:// open for it to turn the client away.
class SilentServer {
public:
    SilentServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                clients_ << client;
                QObject::connect(client, &QTcpSocket::readyRead, client,
                                 [this, client] { heard_ += client->readAll(); });
            }
        });
    }
    std::uint16_t port() const { return server_.serverPort(); }
    bool connected() const { return !clients_.isEmpty(); }
    QByteArray heard() const { return heard_; }

private:
    QTcpServer server_;
    QList<QTcpSocket*> clients_;
    QByteArray heard_;
};

class RemotePorts : public ::testing::TestWithParam<LineKind> {};

} // namespace

TEST_P(RemotePorts, TheWindowKeepsWorkingWhileAPortConnects) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    const QString url = lineUrl(GetParam(), "127.0.0.1", server.port());
    ConsoleWindow console{{url}};

    // The choice returns at once; the port is neither open nor closed.
    console.pick(0);
    EXPECT_TRUE(console.window->comm().openPending());
    EXPECT_FALSE(console.window->comm().isopen());
    EXPECT_FALSE(console.control("ComboPort")->isEnabled());
    EXPECT_FALSE(console.control("FrameControls")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return server.connected(); }));
    // The window answers meanwhile.
    console.click("CommandIbuffCount");
    EXPECT_EQ(console.text("TextBuffer"), "0");
    EXPECT_TRUE(console.window->comm().openPending());
    EXPECT_TRUE(server.heard().isEmpty()) << "nothing is sent while the port connects";

    if (GetParam() == LineKind::Rfc2217) {
        // A server that never speaks telnet: no answer within the open's time.
        const auto [said, detail] = console.dismissMessage();
        EXPECT_EQ(said, "Selected Comm Port Not Available");
        EXPECT_TRUE(detail.contains(url)) << detail.toStdString();
        EXPECT_TRUE(detail.contains("the server took the connection but did not set up the "
                                    "line within 3000 ms; another client may hold the port"))
            << detail.toStdString();
        EXPECT_FALSE(console.window->comm().isopen());
        EXPECT_TRUE(console.control("ComboPort")->isEnabled());
    } else {
        // A raw server that keeps the connection serves the line.
        ASSERT_TRUE(waitFor([&] { return console.window->comm().isopen(); }));
        EXPECT_FALSE(console.control("ComboPort")->isEnabled());
        EXPECT_TRUE(console.control("FrameControls")->isEnabled());
        console.click("CommandEcodeOff");
        EXPECT_TRUE(waitFor([&] { return server.heard() == bytes({0x30, 0x32}); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, RemotePorts, remoteLines(), LineParamName());
