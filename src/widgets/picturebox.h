#pragma once

#include "imaging/canvas.h"
#include "imaging/canvasimage.h"

#include <QFrame>
#include <QImage>
#include <QSize>

namespace veltrane {

// A picture box: a sunken 3-D border two pixels wide around a drawable area
// of a fixed size, and a persistent image of that size which every paint
// draws, so whatever was put into it survives repaints and shows whenever the
// box is shown. The image starts in the box's plain background colour.
// Child widgets are painted over the image. The box paints every one of its
// pixels, so nothing beneath it is painted where it lies.
class PictureBox : public QFrame {
    Q_OBJECT

public:
    static constexpr int kBorder = 2;

    explicit PictureBox(QSize drawable, QWidget* parent = nullptr);

    QSize drawableSize() const { return image_.size(); }
    const QImage& image() const { return image_; }

    // The drawable area as the box shows it, child captions over the image
    // included, one pixel per pixel whatever the screen's scale: the picture
    // a user copies or saves.
    QImage shownImage();

    // Puts the whole canvas into the persistent image and schedules a repaint.
    // Works while the box is hidden: the picture shows when it is shown.
    void showCanvas(const Canvas& canvas);
    // The same for one area of a canvas whose rest the image holds already:
    // only that area is copied and painted again.
    void showCanvasPart(const Canvas& canvas, CanvasArea area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace veltrane
