// Draws the pictures of the window's tour in the README: the real window,
// against the simulated board over a pseudo-terminal, driven as a user
// would drive it, grabbed from the screen, with its controls numbered.
//
//   veltrane-tour [--seconds N] DIR     writes DIR/tour.png and DIR/tour-graph.png
//
// Run it on an X server (scripts/with-xvfb, or `make tour`). It fails when a
// step gets no answer from the board, or when a numbered control is missing,
// hidden or would be marked outside the picture, so a change to the window
// shows up here before the pictures go stale.
#include "tests/support/boardsim.h"
#include "tests/support/portenvironment.h"
#include "tests/support/wait.h"
#include "ui/veltrane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace veltrane;

namespace {

// Where a number stands: in the margin beyond one edge of the window, level
// with the point it marks, or beside that point at a given offset.
enum class Place { Top, Right, Bottom, Left, Beside };

struct Callout {
    int number;
    const char* control;
    QPointF at; // the marked point, as a fraction of the control's rectangle
    Place place;
    QPoint shift; // along the margin, or the offset beside the point
};

// The numbers the README's tour explains, in its order. 20 and 21 are on the
// graph's picture only.
const std::vector<Callout> kWindowCallouts = {
    {1, "ComboPort", {0.5, 0}, Place::Top, {}},
    {2, "TextBuffer", {0.5, 0}, Place::Top, {}},
    {3, "CommandIbuffCount", {0.5, 0}, Place::Top, {}},
    {4, "TextData", {0, 0.3}, Place::Left, {}},
    {5, "LabelTimer", {0, 0.5}, Place::Left, {}},
    {6, "CommandEcodeOn", {1, 0.5}, Place::Right, {}},
    {7, "CommandEcodeOff", {1, 0.5}, Place::Right, {}},
    {8, "Label1", {1, 0.5}, Place::Beside, {11, 0}},
    {9, "Label2", {1, 0.5}, Place::Beside, {11, 0}},
    {10, "CommandReadReg", {1, 0.5}, Place::Right, {}},
    {11, "CommandWriteReg", {1, 0.5}, Place::Right, {}},
    {12, "CommandSingleScan", {1, 0.5}, Place::Right, {}},
    {13, "CommandScanOn", {1, 0.5}, Place::Right, {}},
    {14, "CommandScanOff", {1, 0.5}, Place::Right, {}},
    {15, "CheckDetail", {1, 0.5}, Place::Beside, {11, 0}},
    {16, "FrameMotion", {0, 0.5}, Place::Left, {}},
    {17, "LabelBitControl_7", {0.5, 1}, Place::Bottom, {10, 0}},
    {18, "CommandChangeControl_7", {0.5, 1}, Place::Bottom, {-10, 0}},
    {19, "CheckTrack", {1, 0.5}, Place::Beside, {2, 0}},
    {22, "TextScaleImmage", {0.5, 1}, Place::Beside, {0, 17}},
    {23, "CommandResetBoard", {0.5, 1}, Place::Beside, {8, 17}},
    {24, "CommandFrame", {1, 0.5}, Place::Right, {}},
    {25, "CommandScanFrameOn", {1, 0.5}, Place::Right, {}},
    {26, "CommandScanFrameOff", {1, 0.5}, Place::Right, {}},
    {27, "PictureTest", {1, 0.5}, Place::Beside, {18, 0}},
    {28, "LabelNumFrame", {0.7, 0.5}, Place::Beside, {40, 0}},
};
const std::vector<Callout> kGraphCallouts = {
    {20, "PictureBoard", {0.5, 0}, Place::Top, {}},
    {21, "LabelXY", {0, 0.5}, Place::Left, {}},
};

constexpr int kMargin = 34;
constexpr qreal kRadius = 8.5;
const QColor kInk(0xc2, 0x18, 0x5b);

bool failed(const QString& what) {
    std::fprintf(stderr, "veltrane-tour: %s\n", qPrintable(what));
    return false;
}

class Tour {
public:
    explicit Tour(Veltrane& window) : window_(window) {}
    const Veltrane& window() const { return window_; }

    // A control the tour needs and the window no longer has ends the run:
    // the pictures would be wrong.
    template <typename W = QWidget> W* control(const char* name) const {
        W* w = window_.findChild<W*>(QString::fromLatin1(name));
        if (!w) {
            failed(QStringLiteral("the window has no control %1").arg(QLatin1String(name)));
            std::exit(1);
        }
        return w;
    }
    void click(const char* name) {
        QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton);
    }
    void type(const char* name, const QString& text) {
        auto* box = control<QLineEdit>(name);
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    QString text(const char* name) const {
        if (auto* label = window_.findChild<QLabel*>(QString::fromLatin1(name)))
            return label->text();
        return control<QLineEdit>(name)->text();
    }

    // The window as the screen shows it.
    QImage grab(QRect area = {}) const {
        if (area.isNull())
            area = window_.rect();
        return window_.screen()
            ->grabWindow(window_.winId(), area.x(), area.y(), area.width(), area.height())
            .toImage();
    }
    QRect rectOf(const char* name) const {
        const QWidget* w = control(name);
        return QRect(w->mapTo(&window_, QPoint(0, 0)), w->size());
    }

    // A picture with room around it for the numbers, and the numbers.
    bool annotate(const QImage& shot, QPoint origin, const std::vector<Callout>& callouts,
                  bool outline, QImage& out) const;

private:
    Veltrane& window_;
};

bool Tour::annotate(const QImage& shot, QPoint origin, const std::vector<Callout>& callouts,
                    bool outline, QImage& out) const {
    out = QImage(shot.width() + 2 * kMargin, shot.height() + 2 * kMargin, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(kMargin, kMargin, shot);
    if (outline) {
        p.setPen(QColor(0xb0, 0xb0, 0xb0));
        p.drawRect(kMargin - 1, kMargin - 1, shot.width() + 1, shot.height() + 1);
    }
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);

    const QRectF picture(kMargin, kMargin, shot.width(), shot.height());
    for (const Callout& c : callouts) {
        const QWidget* w = control(c.control);
        if (!w->isVisible())
            return failed(QStringLiteral("%1 is not shown").arg(QLatin1String(c.control)));
        const QRectF r =
            QRectF(rectOf(c.control)).translated(kMargin - origin.x(), kMargin - origin.y());
        const QPointF point(r.left() + c.at.x() * r.width(), r.top() + c.at.y() * r.height());
        if (!picture.adjusted(-1, -1, 1, 1).contains(point))
            return failed(QStringLiteral("%1 lies outside the picture").arg(c.number));
        QPointF badge;
        switch (c.place) {
        case Place::Top:
            badge = {point.x() + c.shift.x(), kMargin / 2.0};
            break;
        case Place::Bottom:
            badge = {point.x() + c.shift.x(), out.height() - kMargin / 2.0};
            break;
        case Place::Left:
            badge = {kMargin / 2.0, point.y() + c.shift.y()};
            break;
        case Place::Right:
            badge = {out.width() - kMargin / 2.0, point.y() + c.shift.y()};
            break;
        case Place::Beside:
            badge = point + c.shift;
            break;
        }
        if (!QRectF(out.rect()).adjusted(kRadius, kRadius, -kRadius, -kRadius).contains(badge))
            return failed(QStringLiteral("number %1 falls off the picture").arg(c.number));

        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        if (QLineF(point, badge).length() > kRadius + 3) {
            p.setPen(QPen(kInk, 1.5));
            p.drawLine(point, badge);
            p.setPen(Qt::NoPen);
            p.drawEllipse(point, 2.5, 2.5);
        }
        // A white ring keeps the number clear of what it stands on.
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(badge, kRadius, kRadius);
        p.setPen(Qt::white);
        p.drawText(QRectF(badge.x() - kRadius, badge.y() - kRadius, 2 * kRadius, 2 * kRadius),
                   Qt::AlignCenter, QString::number(c.number));
    }
    return true;
}

bool save(const QImage& image, const QString& path) {
    // Quality 0: the smallest file PNG allows, with the same pixels.
    if (!image.save(path, "PNG", 0))
        return failed(QStringLiteral("cannot write %1").arg(path));
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The track of one loop of the simulated board's path, at the start-up
// divisor and at 5, side by side, each with its divisor under it as the scale
// box shows it.
bool drawGraphs(Tour& t, const QDir& dir, int trackSeconds) {
    t.click("CheckTrack");
    t.click("CommandScanOn");
    std::vector<QImage> graphs;
    const QRect board = t.rectOf("PictureBoard");
    const char* divisors[] = {"100", "5"};
    for (const char* divisor : divisors) {
        t.type("TextScaleImmage", QString::fromLatin1(divisor));
        QTest::keyClick(t.control("TextScaleImmage"), Qt::Key_Return);
        test::settle(trackSeconds * 1000);
        graphs.push_back(t.grab(board));
    }
    t.click("CommandScanOff");

    constexpr int kGap = 24;
    constexpr int kCaption = 22;
    QImage pair(2 * board.width() + 3 * kGap, kGap + board.height() + kCaption + 4,
                QImage::Format_RGB32);
    // On the window's own background, where the boxes' light edges show.
    pair.fill(t.window().palette().color(QPalette::Window));
    {
        QPainter p(&pair);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        p.setFont(font);
        for (std::size_t i = 0; i < graphs.size(); ++i) {
            const int left = kGap + int(i) * (board.width() + kGap);
            p.drawImage(left, kGap, graphs[i]);
            p.drawText(QRect(left, kGap + board.height(), board.width(), kCaption), Qt::AlignCenter,
                       QStringLiteral("x %1").arg(QLatin1String(divisors[i])));
        }
    }
    QImage picture;
    const bool ok =
        t.annotate(pair, board.topLeft() - QPoint(kGap, kGap), kGraphCallouts, true, picture) &&
        save(picture, dir.filePath(QStringLiteral("tour-graph.png")));
    t.click("CheckTrack");
    return ok;
}

// The whole window: frames fetched, the Configuration register's bit 4
// flipped and read back, the waiting bytes counted, scanning continuously.
bool drawWindow(Tour& t, const QDir& dir) {
    using test::waitFor;
    t.type("TextScaleImmage", QStringLiteral("100"));
    QTest::keyClick(t.control("TextScaleImmage"), Qt::Key_Return);

    t.click("CommandScanFrameOn");
    if (!waitFor([&] { return t.text("LabelNumFrame").toInt() >= 5; }))
        return failed(QStringLiteral("no frames came"));
    t.click("CommandScanFrameOff");
    test::settle(400);

    t.click("CheckDetail");
    t.click("CommandChangeControl_4");
    if (!waitFor([&] {
            return t.text("LabelBitControl_4") == "1" && t.text("LabelBitMotion_0") == "1";
        }))
        return failed(QStringLiteral("the Configuration bit did not stay set"));
    t.click("CommandReadReg");
    if (!waitFor([&] { return t.text("TextBuff") == "16"; }))
        return failed(QStringLiteral("register 10 did not read 16"));
    t.click("CommandIbuffCount");

    t.click("CommandScanOn");
    test::settle(1500);
    QImage picture;
    return t.annotate(t.grab(), {}, kWindowCallouts, true, picture) &&
           save(picture, dir.filePath(QStringLiteral("tour.png")));
}

bool run(Tour& t, const QDir& dir, int trackSeconds) {
    // The port list has the keyboard at start: Down picks Comm1.
    QTest::keyClick(t.control("ComboPort"), Qt::Key_Down);
    if (!test::waitFor([&] { return t.control("FrameControls")->isEnabled(); }, 10000))
        return failed(QStringLiteral("Comm1 did not open"));
    // The track first, while the sensor counts 400 an inch as at power-up.
    return drawGraphs(t, dir, trackSeconds) && drawWindow(t, dir);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the console itself runs.
    QApplication::setStyle(QStringLiteral("Fusion"));

    QStringList args = QApplication::arguments().mid(1);
    // One loop of the simulated board's path takes 24 s.
    int trackSeconds = 24;
    if (args.size() >= 2 && args.front() == QLatin1String("--seconds")) {
        trackSeconds = args.at(1).toInt();
        args = args.mid(2);
    }
    if (args.size() != 1 || trackSeconds < 0) {
        std::fprintf(stderr, "usage: veltrane-tour [--seconds N] DIR\n");
        return 2;
    }
    const QDir dir(args.front());
    if (!dir.mkpath(QStringLiteral(".")))
        return failed(QStringLiteral("cannot make %1").arg(dir.path())), 1;

    // The same board every time, so that the pictures change only with the window.
    test::BoardSim board({QStringLiteral("--seed"), QStringLiteral("38")});
    if (board.device().isEmpty())
        return failed(QStringLiteral("the board simulator did not start")), 1;
    test::mapPorts({board.device()});

    Veltrane window;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window))
        return failed(QStringLiteral("the window was not shown")), 1;
    Tour tour(window);
    const bool ok = run(tour, dir, trackSeconds);
    window.close();
    return ok ? 0 : 1;
}
