/*
 * Checks a framed picture widget by comparing its pixels with expected images, and checks which
 * regions Qt asks it to paint. The pixel tests hand a canvas to the box and read the drawable area
 * back without the border. The repaint tests put the box over a sibling and log paint events on
 * both through event filters; those logs must be emptied after the window's first paints, or the
 * paints of showing it would be taken for the ones under test. The last test uses the same logs on
 * plain widgets to check how paints are held back within a frame.
 */
#include "tests/window/widgets/drawable.h"
#include "widgets/picturebox.h"

#include "tests/support/wait.h"
#include "widgets/eventhooks.h"

#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>

namespace veltrane {
namespace {

using test::drawableOf;
using test::plainImage;
using test::samePicture;

TEST(PictureBox, HasATwoPixelSunkenBorderAroundTheDrawableArea) {
    struct Case {
        QSize drawable, outer;
    };
    const Case cases[] = {{{64, 64}, {68, 68}}, {{365, 271}, {369, 275}}};
    for (const Case& c : cases) {
        // Declared before the box so that it is destroyed after it: a child on the stack must go
        // first, or the parent's destructor would delete it.
        QWidget parent;
        PictureBox box(c.drawable, &parent);
        EXPECT_EQ(box.size(), c.outer);
        EXPECT_EQ(box.minimumSize(), c.outer) << "fixed size";
        EXPECT_EQ(box.maximumSize(), c.outer) << "fixed size";
        EXPECT_EQ(box.contentsRect(), QRect(QPoint(2, 2), c.drawable));
        EXPECT_EQ(box.frameStyle(), QFrame::Panel | QFrame::Sunken);
        EXPECT_EQ(box.image().size(), c.drawable);
        EXPECT_EQ(box.image().format(), QImage::Format_RGB32);
    }
}

TEST(PictureBox, ShowsItsPlainBackgroundUntilSomethingIsDrawn) {
    QWidget parent;
    PictureBox box({64, 64}, &parent);
    const QColor background = box.palette().color(QPalette::Window);
    EXPECT_TRUE(samePicture(drawableOf(box), plainImage({64, 64}, background)));
}

TEST(PictureBox, KeepsTheDrawnCanvasAcrossRepaintsAndWhileHidden) {
    QWidget parent;
    PictureBox box({6, 4}, &parent);
    Canvas canvas(6, 4);
    canvas.fill(Bgr{0x00, 0xFF, 0x00});
    // Canvas row 0 is the bottom row, so this pixel is expected at image row 3 of the 4. Red added
    // to the green fill gives yellow.
    canvas.at(Canvas::kRed, 0, 0) = 0xFF; // bottom-left pixel yellow

    // The canvas arrives while the box is hidden, so the picture has to be kept until a later
    // paint can draw it.
    box.hide();
    box.showCanvas(canvas);
    box.show();

    QImage expected = plainImage({6, 4}, QColor(0, 255, 0));
    expected.setPixel(0, 3, qRgb(255, 255, 0));
    EXPECT_TRUE(samePicture(drawableOf(box), expected));
    box.repaint();
    EXPECT_TRUE(samePicture(drawableOf(box), expected)) << "a later paint draws the same picture";
}

TEST(PictureBox, ChildLabelsShowOverThePicture) {
    QWidget parent;
    PictureBox box({365, 271}, &parent);
    QLabel label(QStringLiteral("X = 000000   Y = 000000"), &box);
    // Label geometry counts from the box's outer corner, so the border is added: (8, 256) in the
    // picture is (10, 258) in the box. The area checked below is in picture coordinates and leaves
    // the border out.
    label.setGeometry(QRect(box.contentsRect().topLeft() + QPoint(8, 256), QSize(201, 13)));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);

    Canvas canvas(365, 271);
    canvas.fill(Bgr{0xFF, 0xFF, 0xFF});
    box.showCanvas(canvas);

    const QImage shown = drawableOf(box);
    const QRect labelArea(8, 256, 201, 13);
    int dark = 0, white = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            // The ASSERT ends the test at the first wrong pixel, instead of reporting thousands of
            // them. Inside the label, in-between greys from smoothed letter edges count as neither
            // dark nor white.
            if (!labelArea.contains(x, y))
                ASSERT_EQ(pixel, qRgb(255, 255, 255)) << x << "," << y;
            else if (qGray(pixel) < 128)
                ++dark;
            else if (pixel == qRgb(255, 255, 255))
                ++white;
        }
    EXPECT_GT(dark, 20) << "the caption's text is drawn over the picture";
    EXPECT_GT(white, 20) << "the picture shows between the letters";
}

// The regions a widget was asked to paint, in its own coordinates.
struct PaintLog : QObject {
    std::vector<QRegion> paints;
    explicit PaintLog(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            paints.push_back(static_cast<QPaintEvent*>(event)->region());
        // False passes the event on, so the watched widget still paints itself as usual.
        return false;
    }
};

// A box over a sibling it covers, as the track over the data panel.
struct CoveringBox {
    // Member order matters: the window comes first because the others are its children, and the
    // logs come after the widgets they watch. Destruction runs the other way round.
    QWidget window;
    QWidget beneath{&window};
    PictureBox box{{365, 271}, &window};
    PaintLog beneathPaints{beneath};
    PaintLog boxPaints{box};
    Canvas canvas{365, 271};

    CoveringBox() {
        window.resize(400, 300);
        // The box stays at its default place (0, 0), so the sibling, given the box's outer size of
        // 369 by 275, is covered completely.
        beneath.setGeometry(QRect(QPoint(0, 0), box.size()));
        beneath.setAutoFillBackground(true);
        box.raise();
        canvas.fill(Bgr{0xFF, 0xFF, 0xFF});
        box.showCanvas(canvas);
        window.show();
    }
    // Kept apart from the constructor because the ASSERT macros return from the function they are
    // in, which a constructor does not allow.
    void settleAfterShow() {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(test::waitFor([&] { return !boxPaints.paints.empty(); }));
        boxPaints.paints.clear();
        beneathPaints.paints.clear();
    }
};

TEST(PictureBox, APartShownRepaintsThatPartAloneAndNothingBeneath) {
    struct Case {
        const char* what;
        CanvasArea area;
        QRect painted; // in the box, inside its two-pixel border
    };
    // Areas count y from the bottom, painted rectangles from the top: top = 2 + 271 - y - height.
    // For the block at the top right that is 2 + 271 - 268 - 3 = 2.
    const Case cases[] = {
        {"the centre pixel", {182, 135, 1, 1}, {2 + 182, 2 + 135, 1, 1}},
        {"the bottom-left pixel", {0, 0, 1, 1}, {2, 2 + 270, 1, 1}},
        {"a block at the top right", {360, 268, 5, 3}, {2 + 360, 2, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case starts again from an all-white picture, so black left by one
        // case cannot show in the next.
        CoveringBox f;
        f.settleAfterShow();
        f.canvas.fill(Bgr{0, 0, 0}); // only the area may reach the picture
        f.box.showCanvasPart(f.canvas, c.area);
        ASSERT_TRUE(test::waitFor([&] { return !f.boxPaints.paints.empty(); }));
        EXPECT_EQ(f.boxPaints.paints.front(), QRegion(c.painted));
        EXPECT_TRUE(f.beneathPaints.paints.empty()) << "the covered sibling was painted";

        QImage expected = test::plainImage({365, 271}, Qt::white);
        for (int y = 0; y < c.painted.height(); ++y)
            for (int x = 0; x < c.painted.width(); ++x)
                expected.setPixel(c.painted.x() - 2 + x, c.painted.y() - 2 + y, qRgb(0, 0, 0));
        EXPECT_TRUE(samePicture(drawableOf(f.box), expected));
    }
}

TEST(PictureBox, AWholeCanvasShownRepaintsTheDrawableAreaButNotBeneath) {
    CoveringBox f;
    f.settleAfterShow();
    f.box.showCanvas(f.canvas);
    ASSERT_TRUE(test::waitFor([&] { return !f.boxPaints.paints.empty(); }));
    // The region is the 365 by 271 area at (2, 2): the border is not painted again.
    EXPECT_EQ(f.boxPaints.paints.front(), QRegion(f.box.contentsRect()));
    EXPECT_TRUE(f.beneathPaints.paints.empty());
}

// A window painting at most once a frame: what is damaged within a frame of
// the last paint waits, and is painted then, all of it together.
TEST(PaintAtDisplayRate, ARepaintWithinAFrameWaitsAndThenTakesAllThatWasDamaged) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::chrono::nanoseconds frame;
        bool paintsWithinTheTest;
    };
    const Case cases[] = {
        {"a frame longer than the test: the second paint never comes", 1h, false},
        {"a short frame: it comes, with both widgets damaged meanwhile", 20ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(100, 100);
        QWidget first(&window), second(&window);
        // The two widgets touch at a corner but do not overlap, so damage to one does not by
        // itself call for a paint of the other.
        first.setGeometry(0, 0, 50, 50);
        second.setGeometry(50, 50, 50, 50);
        PaintLog firstPaints(first), secondPaints(second);
        paintAtDisplayRate(window, c.frame);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        first.update();
        ASSERT_TRUE(test::waitFor([&] { return !firstPaints.paints.empty(); }))
            << "a paint after a quiet frame goes at once";
        firstPaints.paints.clear();
        secondPaints.paints.clear();

        // No events are processed between these two calls, so both widgets are damaged before
        // either can be painted.
        first.update();
        second.update();
        if (c.paintsWithinTheTest) {
            ASSERT_TRUE(test::waitFor(
                [&] { return !firstPaints.paints.empty() && !secondPaints.paints.empty(); }));
        } else {
            // A paint that must not come gives no condition to wait for, so the test lets time
            // pass and then finds both logs still empty.
            test::settle(200);
            EXPECT_TRUE(firstPaints.paints.empty());
            EXPECT_TRUE(secondPaints.paints.empty());
        }
    }
}

} // namespace
} // namespace veltrane
