#pragma once

#include "tests/unit/imaging/printers.h"
#include "widgets/picturebox.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace veltrane::test {

// What the box shows inside its border, as the screen would get it.
inline QImage drawableOf(PictureBox& box) {
    return box.grab().toImage().copy(box.contentsRect()).convertToFormat(QImage::Format_RGB32);
}

// An image of the given size in one colour, for comparison with drawableOf.
inline QImage plainImage(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Equal size and equal pixels; a failure names the first pixel that differs
// (x right, y down).
inline testing::AssertionResult samePicture(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size())
        return testing::AssertionFailure()
               << "size " << shown.width() << "x" << shown.height() << ", expected "
               << expected.width() << "x" << expected.height();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                return testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << shown.pixel(x, y)
                       << ", expected " << expected.pixel(x, y);
    return testing::AssertionSuccess();
}

} // namespace veltrane::test
