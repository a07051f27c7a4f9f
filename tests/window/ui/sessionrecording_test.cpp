// Recording the window's session: its entries in the menus, the sign while
// it runs, its end when the window closes or the port goes, and the one box
// a file that cannot be written shows. The real window over the in-memory
// line, offscreen.
#include "tests/support/capturefile.h"
#include "tests/window/ui/windowmenus.h"
#include "ui/sessionrecording.h"
#include "wire/capture.h"

#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Joins the bytes of the ToBoard events in recorded order, so a test can compare them with what
// was sent without caring how the writes were split into events.
QByteArray sentBytes(const capture::Capture& c) {
    QByteArray out;
    for (const capture::Event& e : c.events)
        if (e.kind == capture::Kind::ToBoard)
            out.append(reinterpret_cast<const char*>(e.bytes.data()), qsizetype(e.bytes.size()));
    return out;
}

// The colour in the lower right corner of the window's icon.
QColor cornerOf(const QIcon& icon) {
    const QImage image = icon.pixmap(32, 32).toImage();
    // A 32 by 32 picture is sampled at (24, 24). An empty picture gives an invalid colour, which
    // equals neither the blue nor the red the tests look for.
    return image.isNull() ? QColor()
                          : image.pixelColor(image.width() * 3 / 4, image.height() * 3 / 4);
}

// An icon of one colour for the window, to see the sign against.
class RecordFromWindow : public WindowWithMenus {
protected:
    // The blue icon goes on the application before the base set-up runs. A window without an icon
    // of its own reports the application's.
    void SetUp() override {
        QIcon icon;
        QPixmap blue(64, 64);
        blue.fill(Qt::blue);
        icon.addPixmap(blue);
        QApplication::setWindowIcon(icon);
        WindowWithMenus::SetUp();
    }
    // The icon belongs to the whole application, so it is taken off again once the base has torn
    // down; otherwise it would carry over into later tests of the same process.
    void TearDown() override {
        WindowWithMenus::TearDown();
        QApplication::setWindowIcon(QIcon());
    }
    SessionRecording& recording() { return window->recording(); }
    QString path(const char* name = "session.capture") const { return dir.filePath(name); }
    // Whether the menu has the entry, and whether it can be chosen.
    static std::optional<bool> entryEnabled(QMenu* menu, const QString& caption) {
        // The three results are kept apart: no value when the menu lacks the entry, false when it
        // is there but greyed out, true when it can be chosen.
        for (QAction* action : menu->actions())
            if (action->text() == caption)
                return action->isEnabled();
        return std::nullopt;
    }
};

} // namespace

TEST_F(RecordFromWindow, TheDataPanelsAndTheGraphsMenusStartAndStopIt) {
    choosePort();
    rightClick(control<DataPanel>("TextData")->viewport());
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entryEnabled(menu, "Record Session…"), true);
    EXPECT_EQ(entryEnabled(menu, "Stop Recording"), false) << "there, and greyed out";
    // The user cancels the dialog: nothing starts, nothing is written.
    choose(menu, "Record Session…");
    EXPECT_EQ(asked.takeLast(), "Record Session:session.capture");
    EXPECT_FALSE(recording().recording());
    EXPECT_TRUE(filesHere().isEmpty());

    // With a file name ready for the dialog, the same menu choice now starts the recording.
    nextFile = path();
    rightClick(control<DataPanel>("TextData")->viewport());
    choose(shownMenu(), "Record Session…");
    EXPECT_TRUE(recording().recording());
    click("CommandSingleScan");
    // The scan has to be over before the recording is stopped, since its bytes are expected at the
    // end of the file.
    ASSERT_TRUE(idle());

    // With the graph shown it covers the panel: its menu has the same entries.
    click("CheckTrack");
    rightClick(control("PictureBoard"));
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entryEnabled(menu, "Record Session…"), false) << "one recording at a time";
    EXPECT_EQ(entryEnabled(menu, "Stop Recording"), true);
    choose(menu, "Stop Recording");
    EXPECT_FALSE(recording().recording());
    const capture::Capture c = readCapture(path());
    EXPECT_TRUE(c.complete());
    EXPECT_TRUE(sentBytes(c).endsWith(bytes({0x30, 0x35, 0x30, 0x32, 0x34}))) << "the scan";

    // The frame's picture is no place for them.
    rightClick(control("PictureTest"));
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    // An optional converts to false only when it holds no value, so this passes only if the entry
    // is missing; a greyed-out entry would fail it.
    EXPECT_FALSE(entryEnabled(menu, "Record Session…"));
    EXPECT_FALSE(entryEnabled(menu, "Stop Recording"));
}

TEST_F(RecordFromWindow, WhileItRunsTheIconCarriesARedLightAndNoCaptionChanges) {
    const QImage before = window->windowIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(cornerOf(window->windowIcon()), QColor(Qt::blue));
    // A spy counts only the signals sent after it is made, so it stands ahead of start(): one
    // signal with true for the start, one with false for the stop.
    QSignalSpy changed(&recording(), &SessionRecording::changed);

    ASSERT_TRUE(recording().start(path()));
    EXPECT_TRUE(recording().recording());
    EXPECT_EQ(cornerOf(window->windowIcon()), QColor(255, 0, 0));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrane v1.1"));
    EXPECT_TRUE(text("LabelTimer").isEmpty());

    recording().stop();
    EXPECT_FALSE(recording().recording());
    // Compared pixel for pixel with the picture taken before the start, so no trace of the red
    // light may stay.
    EXPECT_EQ(window->windowIcon().pixmap(32, 32).toImage(), before);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(changed.at(1).at(0).toBool());
    EXPECT_TRUE(readCapture(path()).complete());
}

TEST_F(RecordFromWindow, ClosingTheWindowEndsTheRecordingAfterTheStopsItSends) {
    ASSERT_TRUE(recording().start(path()));
    choosePort();
    click("CommandEcodeOn");
    ASSERT_TRUE(waitFor([&] { return !console().operations().busy(); }));
    comm->feed("ENC 1\r\n");
    ASSERT_TRUE(waitFor([&] { return text("TextData").contains("ENC 1"); }));
    // From here on the line's own record holds only what closing sends. The capture still holds
    // everything since start(), which is why only its end is compared.
    comm->written.clear();
    window->close();

    const capture::Capture c = readCapture(path());
    EXPECT_TRUE(c.complete());
    // Every byte array ends with an empty one, so without this check the next would pass even if
    // nothing had been sent.
    ASSERT_FALSE(comm->written.isEmpty()) << "the window sent its stops";
    EXPECT_TRUE(sentBytes(c).endsWith(comm->written)) << "and the recording holds them";
    EXPECT_TRUE(sentBytes(c).endsWith(bytes({0x30, 0x32, 0x30, 0x35})));
}

TEST_F(RecordFromWindow, ALostPortEndsTheRecordingCompleteAndTheSignGoes) {
    choosePort();
    ASSERT_TRUE(recording().start(path()));
    // Made after start(), so the single signal awaited is the one for the end.
    QSignalSpy changed(&recording(), &SessionRecording::changed);
    comm->vanish(QStringLiteral("the device was removed"));
    ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));
    EXPECT_FALSE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(recording().recording());
    EXPECT_EQ(cornerOf(window->windowIcon()), QColor(Qt::blue));
    const capture::Capture c = readCapture(path());
    EXPECT_TRUE(c.complete());
    // Guards the index below: with fewer than two events the unsigned size() - 2 would wrap round
    // to a huge number.
    ASSERT_GE(c.events.size(), 2u);
    EXPECT_EQ(c.events[c.events.size() - 2].kind, capture::Kind::Lost);
    settle(50);
    // Boxes about the lost port itself are allowed here; only one that reports a failed recording
    // is ruled out.
    for (QMessageBox* box : shownMessageBoxes())
        EXPECT_FALSE(box->text().startsWith(QLatin1String("Could not record")))
            << "a finished recording is no failure";
}

TEST_F(RecordFromWindow, AFileThatCannotBeWrittenSaysSoInOneBox) {
    const QString nowhere = dir.filePath("no/such/folder/session.capture");
    EXPECT_FALSE(recording().start(nowhere));
    EXPECT_FALSE(recording().recording());
    EXPECT_EQ(cornerOf(window->windowIcon()), QColor(Qt::blue)) << "nothing runs";
    ASSERT_TRUE(waitFor([] { return !shownMessageBoxes().isEmpty(); }));
    QList<QMessageBox*> boxes = shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->windowTitle(), QStringLiteral("Attention!"));
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("Could not record the session to %1.").arg(nowhere));
    EXPECT_EQ(boxes[0]->informativeText(), QStringLiteral("No such file or directory"));
    // Closed here so that the count of boxes in the second half takes in only the second failure.
    boxes[0]->close();
    EXPECT_FALSE(QFile::exists(nowhere));

    // A disk that fills up while it runs: one box, the sign gone, and the
    // file not taken for a finished one.
    choosePort();
    ASSERT_TRUE(recording().start(path()));
    {
        // The limit leaves 2000 bytes above the file's present size, while the loop can feed 300
        // times 15, or 4500. It stops early once the recording has ended. The limit object lives
        // until the end of the block, which is after the box has appeared.
        const FileSizeLimit full(QFile(path()).size() + 2000);
        ASSERT_TRUE(full.isSet());
        for (int i = 0; i < 300 && recording().recording(); ++i) {
            comm->feed(QByteArray(15, 'r'));
            settle(2);
        }
        ASSERT_TRUE(waitFor([] { return !shownMessageBoxes().isEmpty(); }));
    }
    // Data that arrives after the failure must neither bring up a second box nor start the
    // recording again.
    for (int i = 0; i < 20; ++i)
        comm->feed(QByteArray(15, 'r'));
    settle(100);
    boxes = shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1) << "once";
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("Could not record the session to %1.").arg(path()));
    EXPECT_EQ(boxes[0]->informativeText(), QStringLiteral("File too large"));
    EXPECT_FALSE(recording().recording());
    EXPECT_EQ(cornerOf(window->windowIcon()), QColor(Qt::blue));
    EXPECT_FALSE(readCapture(path()).complete());
}
