#include "widgets/graphicalbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace veltrane {

void GraphicalButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // The face inside the bevel takes the back colour, flat.
    const QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.fillRect(face, palette().color(QPalette::Button));
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

} // namespace veltrane
