#pragma once

// The window as the console core sees it, in memory: every control a plain
// value a test can set and read, and the console itself over the in-memory
// serial line. No widget is made.

#include "core/console.h"
#include "core/portselection.h"
#include "core/view.h"
#include "imaging/canvas.h"
#include "link/memorycomm.h"
#include "tests/support/wait.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>

namespace veltrane::test {

struct FakeText : TextView {
    QString value;
    explicit FakeText(QString v = {}) : value(std::move(v)) {}
    QString text() const override { return value; }
    void setText(const QString& text) override { value = text; }
};

struct FakeEntry : EntryView {
    QString value;
    int corrections = 0; // times the box was given the focus with its text selected
    explicit FakeEntry(QString v = {}) : value(std::move(v)) {}
    QString text() const override { return value; }
    void setText(const QString& text) override { value = text; }
    void selectForCorrection() override { ++corrections; }
};

// The system's normal button colour, as the fake buttons start.
inline const QColor kNormalButton{0xEF, 0xEF, 0xEF};

struct FakeColour : ColourView {
    QColor colour = kNormalButton;
    QColor backColor() const override { return colour; }
    void setBackColor(const QColor& c) override { colour = c; }
    bool red() const { return colour == kHighlight; }
};

struct FakeCheck : CheckView {
    bool checked = false;
    bool isChecked() const override { return checked; }
};

struct FakePane : PaneView {
    bool visible = true;
    bool enabled = true;
    explicit FakePane(bool v = true, bool e = true) : visible(v), enabled(e) {}
    bool isVisible() const override { return visible; }
    void setVisible(bool v) override { visible = v; }
    void setEnabled(bool e) override { enabled = e; }
};

// Keeps a copy of the canvas as shown, byte for byte: a whole show copies it
// all, a show of a part only that part, as a picture box's image would. Without
// `keepsPixels` it only counts the shows: the fuzz target that draws the
// track hundreds of times an input reads the canvas itself rather than copy
// 400 KB each time.
struct FakePicture : PictureView {
    bool visible = true;
    bool enabled = true;
    bool keepsPixels = true;
    int shows = 0;
    int partShows = 0;
    int width = 0;
    int height = 0;
    QByteArray bytes;
    explicit FakePicture(bool v = true) : visible(v) {}
    bool isVisible() const override { return visible; }
    void setVisible(bool v) override { visible = v; }
    void setEnabled(bool e) override { enabled = e; }
    void showCanvas(const Canvas& canvas) override {
        ++shows;
        width = canvas.width();
        height = canvas.height();
        if (keepsPixels)
            bytes = QByteArray(reinterpret_cast<const char*>(canvas.data()),
                               qsizetype(canvas.sizeInBytes()));
    }
    void showCanvasPart(const Canvas& canvas, CanvasArea area) override {
        ++partShows;
        if (!keepsPixels || canvas.width() != width || canvas.height() != height)
            return;
        for (int row = std::max(area.row, 0); row < std::min(area.row + area.rows, height); ++row)
            for (int column = std::max(area.column, 0);
                 column < std::min(area.column + area.columns, width); ++column)
                for (int channel = 0; channel < Canvas::kBytesPerPixel; ++channel)
                    bytes[qsizetype(canvas.offset(channel, column, row))] =
                        char(canvas.at(channel, column, row));
    }
    // Blue, green and red of pixel (column, row from the bottom) as last shown.
    std::array<int, 3> bgr(int column, int row) const {
        const qsizetype at = (qsizetype(row) * width + column) * Canvas::kBytesPerPixel;
        return {std::uint8_t(bytes[at]), std::uint8_t(bytes[at + 1]), std::uint8_t(bytes[at + 2])};
    }
};

// The data panel's text, exactly as put in.
struct FakePanel : PanelView {
    QString value;
    int replaces = 0;
    void replace(const QString& text) override {
        value = text;
        ++replaces;
    }
    void prepend(const QString& block) override { value.prepend(block); }
    void clear() override { value.clear(); }
};

struct FakePortList : PortListView {
    int current = -1;
    bool enabled = true;
    std::array<QString, PortSelection::kPortCount> toolTips;
    int count() const override { return PortSelection::kPortCount; }
    int portAt(int index) const override { return index + 1; }
    int currentIndex() const override { return current; }
    void setCurrentIndex(int index) override { current = index; }
    void setEnabled(bool e) override { enabled = e; }
    void setToolTip(int index, const QString& text) override { toolTips[size_t(index)] = text; }
};

// Records every notice; a test dismisses them as the user would.
struct FakeNotice : Notice {
    struct Shown {
        QString text;
        QString detail;
        std::function<void()> dismissed;
    };
    QList<Shown> shown;
    void show(const QString& text, const QString& detail,
              std::function<void()> dismissed) override {
        shown.append({text, detail, std::move(dismissed)});
    }
    // Closes the oldest notice still open.
    void dismiss() {
        if (shown.isEmpty())
            return;
        Shown s = shown.takeFirst();
        if (s.dismissed)
            s.dismissed();
    }
};

// Every control of the window the core touches, in memory, with their texts
// at start-up.
struct FakeWindow {
    FakeEntry TextReg{QStringLiteral("0")};
    FakeEntry TextBuff{QStringLiteral("0")};
    FakeColour CommandScanOn, CommandEcodeOn, CommandScanFrameOn;
    FakeText LabelTimer, LabelNumFrame;
    FakePanel TextData;
    FakeCheck CheckDetail;
    FakePane FrameMotion{false}, FrameControl{false};
    std::array<FakeText, 8> LabelBitMotion, LabelBitControl;
    FakePicture PictureTest{true}, PictureBoard{false};
    FakeText LabelXY{QStringLiteral("X = 000000   Y = 000000")};
    FakeEntry TextScaleImmage{QStringLiteral("100")};
    FakeNotice notice;
    FakePortList ComboPort;
    FakePane FrameControls{true, false};
    FakeText TextBuffer;

    static BitViews viewsOf(std::array<FakeText, 8>& labels) {
        BitViews views{};
        for (size_t i = 0; i < labels.size(); ++i)
            views[i] = &labels[i];
        return views;
    }

    ConsoleControls controls() {
        for (auto* labels : {&LabelBitMotion, &LabelBitControl})
            for (FakeText& label : *labels)
                label.value = QStringLiteral("0");
        return ConsoleControls{
            .TextReg = TextReg,
            .TextBuff = TextBuff,
            .CommandScanOn = CommandScanOn,
            .CommandEcodeOn = CommandEcodeOn,
            .CommandScanFrameOn = CommandScanFrameOn,
            .LabelTimer = LabelTimer,
            .LabelNumFrame = LabelNumFrame,
            .TextData = TextData,
            .CheckDetail = CheckDetail,
            .FrameMotion = FrameMotion,
            .FrameControl = FrameControl,
            .LabelBitMotion = viewsOf(LabelBitMotion),
            .LabelBitControl = viewsOf(LabelBitControl),
            .PictureTest = PictureTest,
            .PictureBoard = PictureBoard,
            .LabelXY = LabelXY,
            .TextScaleImmage = TextScaleImmage,
            .notice = notice,
        };
    }
};

// The console core over the in-memory line and the fake window, loaded as
// the window loads it; the port opened when asked.
struct CoreRig {
    MemoryComm comm;
    FakeWindow w;
    Console console{comm, w.controls()};
    PortSelection ports{
        comm, PortSelection::Controls{w.ComboPort, w.FrameControls, w.TextBuffer}, w.notice,
        [] { return PortMap([](const QString&) { return QString(); }, QStringList()); }};

    explicit CoreRig(bool open = true) {
        // The in-memory line brings nothing unasked: a short wait for quiet
        // after a stop shows the same order of events as the real one.
        ops().setQuietTimes(std::chrono::milliseconds(2), std::chrono::milliseconds(500));
        console.Load();
        if (open)
            openPort();
    }
    // Runs the event loop until no operation waits for the line any more.
    bool idle() {
        return waitFor([this] { return !ops().busy(); });
    }
    void openPort() {
        w.ComboPort.current = 0;
        ports.ComboPortClick();
    }
    BoardOperations& ops() { return console.operations(); }
    ConsoleState& state() { return console.state(); }
};

} // namespace veltrane::test
