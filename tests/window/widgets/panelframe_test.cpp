// The bit panels' frame: drawn once and painted from its picture, it must
// look as a plain group box does, to the pixel, in every state it can be in.
#include "tests/support/wait.h"
#include "tests/window/widgets/drawable.h"
#include "widgets/panelframe.h"

#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace veltrane {
namespace {

using test::samePicture;

// A frame of each kind side by side in one window, each holding a label.
struct TwoFrames {
    // Declared first, so it is destroyed last: the boxes and labels are members as well as its
    // children, and must detach themselves before it would delete them.
    QWidget window;
    PanelFrame ours{QStringLiteral("Motion Register"), &window};
    QGroupBox plain{QStringLiteral("Motion Register"), &window};
    QLabel oursLabel{QStringLiteral("0"), &ours};
    QLabel plainLabel{QStringLiteral("0"), &plain};

    TwoFrames() {
        window.resize(360, 170);
        for (QGroupBox* box : {static_cast<QGroupBox*>(&ours), &plain})
            box->resize(169, 153);
        // At 169 pixels wide the first box ends before the second starts at 180, and still does
        // when both grow to 175, so neither covers the other.
        ours.move(0, 0);
        plain.move(180, 0);
        for (QLabel* label : {&oursLabel, &plainLabel})
            label->setGeometry(8, 16, 9, 17);
    }
    void both(const std::function<void(QGroupBox&, QLabel&)>& change) {
        change(ours, oursLabel);
        change(plain, plainLabel);
    }
    // What the screen shows of each: the pixels painted into the window.
    QImage shown(QWidget& box) {
        // Reads the window's pixels from the screen, which shows what was really painted there;
        // grab() on a widget renders it anew.
        return window.screen()
            ->grabWindow(window.winId(), box.x(), box.y(), box.width(), box.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

TEST(PanelFrame, LooksAsAPlainGroupBoxInEveryState) {
    struct Step {
        const char* what;
        std::function<void(QGroupBox&, QLabel&)> change;
    };
    // The steps build on each other, since both boxes keep each change. The larger box at the end,
    // for example, still has the 15 pixel font, the new title and the patterned background.
    const Step steps[] = {
        {"as made", [](QGroupBox&, QLabel&) {}},
        {"a label changes", [](QGroupBox&, QLabel& l) { l.setText(QStringLiteral("1")); }},
        {"disabled", [](QGroupBox& b, QLabel&) { b.setEnabled(false); }},
        {"enabled again", [](QGroupBox& b, QLabel&) { b.setEnabled(true); }},
        {"another title", [](QGroupBox& b, QLabel&) { b.setTitle(QStringLiteral("Control")); }},
        {"another font",
         [](QGroupBox& b, QLabel&) {
             QFont f = b.font();
             f.setPixelSize(15);
             b.setFont(f);
         }},
        {"another background colour",
         [](QGroupBox& b, QLabel&) {
             QPalette p = b.palette();
             p.setColor(QPalette::Window, QColor(200, 220, 240));
             b.setPalette(p);
         }},
        {"a background that is not one colour",
         [](QGroupBox& b, QLabel&) {
             QPalette p = b.palette();
             // A pattern brush leaves gaps, so the background cannot be matched by filling with a
             // single colour.
             p.setBrush(QPalette::Window, QBrush(QColor(10, 20, 30), Qt::Dense4Pattern));
             b.setPalette(p);
         }},
        {"a larger box", [](QGroupBox& b, QLabel&) { b.resize(175, 160); }},
    };
    TwoFrames f;
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        f.both(s.change);
        EXPECT_TRUE(samePicture(f.ours.grab().toImage().convertToFormat(QImage::Format_RGB32),
                                f.plain.grab().toImage().convertToFormat(QImage::Format_RGB32)));
        // Repainting happens later, from the event loop, so the screen may still show the previous
        // state right after a change. Waiting for the two to match comes before the final
        // comparison.
        EXPECT_TRUE(test::waitFor([&] { return f.shown(f.ours) == f.shown(f.plain); }));
        EXPECT_TRUE(samePicture(f.shown(f.ours), f.shown(f.plain)));
    }
}

TEST(PanelFrame, ALabelChangingInsidePaintsNothingBeneathTheFrame) {
    QWidget window;
    window.resize(200, 200);
    // Made before the frame with the same parent and rectangle, so it lies directly under the
    // frame and would be painted if the frame's area needed what is behind it.
    QWidget beneath(&window);
    beneath.setGeometry(0, 0, 169, 153);
    PanelFrame frame(QStringLiteral("Motion Register"), &window);
    frame.resize(169, 153);
    QLabel label(QStringLiteral("0"), &frame);
    label.setGeometry(8, 16, 9, 17);
    int beneathPaints = 0, labelPaints = 0;
    struct Counter : QObject {
        int& count;
        explicit Counter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                ++count;
            // Counts without consuming, so the widget still gets its paint event.
            return false;
        }
    } countBeneath(beneathPaints), countLabel(labelPaints);
    beneath.installEventFilter(&countBeneath);
    label.installEventFilter(&countLabel);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitFor([&] { return labelPaints > 0; }));
    // The first showing paints everything, so counting restarts once the label has been painted;
    // otherwise those paints would be taken for the label's change.
    beneathPaints = labelPaints = 0;

    label.setText(QStringLiteral("1"));
    // Shows that the new text was painted; without this wait a count of zero beneath could just
    // mean that no repaint had run yet.
    ASSERT_TRUE(test::waitFor([&] { return labelPaints > 0; }));
    EXPECT_EQ(beneathPaints, 0);
}

} // namespace
} // namespace veltrane
