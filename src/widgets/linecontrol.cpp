/*
 * Sets its geometry once from two end columns, then fills that whole area at each paint.
 */
#include "widgets/linecontrol.h"

#include <QPainter>

namespace veltrane {

LineControl::LineControl(int x1, int x2, int y, QWidget* parent) : QWidget(parent) {
    // Both end columns are included: x1 = 10 and x2 = 19 give a width of 10.
    setGeometry(x1, y, x2 - x1 + 1, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Disabled, QPalette::WindowText));
}

} // namespace veltrane
