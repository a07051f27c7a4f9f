/*
 * Draws sensor frames of 16 by 16 bytes into a 64 by 64 box and compares the pixels with images
 * built by hand. The fixture joins box, view and picture; its show() loads a frame, draws it and
 * returns what the box displays. Bytes run up each column from the bottom left, and each fills a
 * square of 4 by 4 pixels with a grey taken from its low six bits.
 */
#include "core/framepicture.h"
#include "tests/window/widgets/drawable.h"
#include "ui/views.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace veltrane {
namespace {

using test::drawableOf;
using test::plainImage;
using test::samePicture;

const QColor kBlack(0, 0, 0);
// The brightest grey there is: six bits end at 0x3F, which is 63, and the value is not stretched
// to 255.
const QColor kGrey63(63, 63, 63);

// The frame picture in its box as the control panel holds it.
struct FrameFixture {
    // Declared first, so it is destroyed last, after the box that was given it as parent.
    QWidget panel;
    PictureBox PictureTest{QSize(64, 64), &panel};
    PictureBoxView view{PictureTest};
    FramePicture picture{view};

    QImage show(const FrameBlock& frame) {
        picture.FrameLoad(frame);
        picture.FrameShow();
        return drawableOf(PictureTest);
    }
};

FrameBlock uniform(std::uint8_t byte) {
    FrameBlock frame;
    frame.fill(byte);
    return frame;
}

TEST(FramePicture, BrightestBytesGiveAUniformDarkGrey) {
    FrameFixture f;
    EXPECT_TRUE(samePicture(f.show(uniform(0xFF)), plainImage({64, 64}, kGrey63)));
}

TEST(FramePicture, OneLitSensorPixelLightsItsCornerOfThePicture) {
    struct Case {
        const char* where;
        int byteIndex;
        QRect square; // screen coordinates, y down
    };
    // Column is index / 16 and height is index % 16, so the square starts at x = 4 * column, y =
    // 60 - 4 * height. Byte 15 gives column 0, height 15 and thus (0, 0).
    const Case cases[] = {
        {"bottom-left", 0, {0, 60, 4, 4}},
        {"top-left", 15, {0, 0, 4, 4}},
        {"second column, bottom", 16, {4, 60, 4, 4}},
        {"bottom-right", 240, {60, 60, 4, 4}},
        {"top-right", 255, {60, 0, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        FrameFixture f;
        FrameBlock frame{};
        frame[c.byteIndex] = 0x3F;
        QImage expected = plainImage({64, 64}, kBlack);
        // QRect's bottom() and right() are the last pixels inside, 63 for a square starting at 60,
        // hence <=.
        for (int y = c.square.top(); y <= c.square.bottom(); ++y)
            for (int x = c.square.left(); x <= c.square.right(); ++x)
                expected.setPixelColor(x, y, kGrey63);
        EXPECT_TRUE(samePicture(f.show(frame), expected));
    }
}

TEST(FramePicture, BitsSixAndSevenAreIgnored) {
    for (const std::uint8_t byte : {0x40, 0x80, 0xC0}) {
        FrameFixture f;
        EXPECT_TRUE(samePicture(f.show(uniform(byte)), plainImage({64, 64}, kBlack))) << int(byte);
    }
    FrameFixture f;
    EXPECT_TRUE(samePicture(f.show(uniform(0x7F)), plainImage({64, 64}, kGrey63)));
}

TEST(FramePicture, ASecondFrameLeavesNothingOfTheFirst) {
    FrameFixture f;
    f.show(uniform(0x3F));
    FrameBlock second{};
    second[0] = 0x3F;
    QImage expected = plainImage({64, 64}, kBlack);
    for (int y = 60; y < 64; ++y)
        for (int x = 0; x < 4; ++x)
            expected.setPixelColor(x, y, kGrey63);
    EXPECT_TRUE(samePicture(f.show(second), expected));
}

TEST(FramePicture, ShowsThePlainBackgroundBeforeTheFirstFrame) {
    FrameFixture f;
    const QColor background = f.PictureTest.palette().color(QPalette::Window);
    // On a black background, an undrawn box would look the same as a drawn dark frame.
    ASSERT_NE(background, kBlack);
    EXPECT_TRUE(samePicture(drawableOf(f.PictureTest), plainImage({64, 64}, background)));
    // Loading alone does not draw: only FrameShow puts the frame on the screen.
    f.picture.FrameLoad(uniform(0x3F));
    EXPECT_TRUE(samePicture(drawableOf(f.PictureTest), plainImage({64, 64}, background)));
}

} // namespace
} // namespace veltrane
