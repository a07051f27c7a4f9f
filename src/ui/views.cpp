#include "ui/views.h"

#include "widgets/datapanel.h"
#include "widgets/picturebox.h"

#include <QPalette>

namespace veltrane {

void BoxText::selectForCorrection() {
    box_.activateWindow();
    box_.setFocus(Qt::OtherFocusReason);
    box_.selectAll();
}

QColor ButtonColour::backColor() const {
    return button_.palette().color(QPalette::Active, QPalette::Button);
}

void ButtonColour::setBackColor(const QColor& colour) {
    QPalette palette = button_.palette();
    palette.setColor(QPalette::Button, colour);
    button_.setPalette(palette);
}

PictureBoxView::PictureBoxView(PictureBox& box) : box_(box) {}

bool PictureBoxView::isVisible() const {
    return !box_.isHidden();
}

void PictureBoxView::setVisible(bool visible) {
    box_.setVisible(visible);
}

void PictureBoxView::setEnabled(bool enabled) {
    box_.setEnabled(enabled);
}

void PictureBoxView::showCanvas(const Canvas& canvas) {
    box_.showCanvas(canvas);
}

void PictureBoxView::showCanvasPart(const Canvas& canvas, CanvasArea area) {
    box_.showCanvasPart(canvas, area);
}

void DataPanelView::replace(const QString& text) {
    panel_.replace(text);
}

void DataPanelView::prepend(const QString& block) {
    panel_.prepend(block);
}

void DataPanelView::clear() {
    panel_.clear();
}

} // namespace veltrane
