#include "widgets/panelscrollbar.h"

#include <QPaintEvent>
#include <QStyle>

namespace veltrane {

PanelScrollBar::PanelScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

PanelScrollBar::Look PanelScrollBar::lookWith(QStyleOptionSlider& option) const {
    // The numbers initStyleOption() takes from the bar.
    option.minimum = minimum();
    option.maximum = maximum();
    option.sliderPosition = sliderPosition();
    option.sliderValue = value();
    option.singleStep = singleStep();
    option.pageStep = pageStep();
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        option.sliderValue == option.minimum, option.sliderValue == option.maximum};
}

void PanelScrollBar::sliderChange(SliderChange change) {
    // A change of range, value or steps that leaves the handle where it was
    // draws the same pixels again.
    if (change != SliderOrientationChange && paintedLook_ && lookWith(painted_) == *paintedLook_)
        return;
    QScrollBar::sliderChange(change);
}

void PanelScrollBar::paintEvent(QPaintEvent* event) {
    if (QRegion(rect()).subtracted(event->region()).isEmpty()) {
        initStyleOption(&painted_);
        paintedLook_ = lookWith(painted_);
    } else {
        paintedLook_.reset();
    }
    QScrollBar::paintEvent(event);
}

} // namespace veltrane
