#include "tests/window/widgets/drawable.h"
#include "widgets/picturebox.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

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
    canvas.at(Canvas::kRed, 0, 0) = 0xFF; // bottom-left pixel yellow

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

} // namespace
} // namespace veltrane
