#pragma once

#include "canvas.h"

#include <QFrame>
#include <QImage>
#include <QSize>

namespace veltrane {

// Copies `canvas` 1:1 into `image` (Format_RGB32): canvas row r goes to image
// row height - 1 - r, so row 0 lands at the bottom. Only the part both share
// is written: a larger image keeps what it had outside the canvas, a smaller
// one gets the bottom-left part of the canvas that fits. Nothing is read past
// the canvas. Images of any other format are left alone.
void blitCanvas(const Canvas& canvas, QImage& image);

// A picture box: a sunken 3-D border two pixels wide around a drawable area
// of a fixed size, and a persistent image of that size which every paint
// draws, so whatever was put into it survives repaints and shows whenever the
// box is shown. The image starts in the box's plain background colour.
// Child widgets are painted over the image.
class PictureBox : public QFrame {
    Q_OBJECT

public:
    static constexpr int kBorder = 2;

    explicit PictureBox(QSize drawable, QWidget* parent = nullptr);

    QSize drawableSize() const { return image_.size(); }
    const QImage& image() const { return image_; }

    // Puts the whole canvas into the persistent image and schedules a repaint.
    // Works while the box is hidden: the picture shows when it is shown.
    void showCanvas(const Canvas& canvas);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace veltrane
