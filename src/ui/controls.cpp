/*
 * Creates the window's controls from layout rectangles given in twips. Most factories construct
 * the widget under its parent, which then owns it, and pass it through place for its name and
 * geometry. The picture box is sized through its constructor instead, because that takes the
 * drawable area rather than the outer rectangle.
 */
#include "ui/controls.h"

#include "widgets/graphicalbutton.h"
#include "widgets/picturebox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace veltrane {

using layout::px;
using layout::Twips;

QFont courier(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void changesOften(QLabel* label) {
    // Its texts are plain: no change is looked through for markup.
    label->setTextFormat(Qt::PlainText);
    // Works on a copy of the label's present font, so the final font has to be set before this
    // call; a later setFont could drop the strategy.
    QFont font = label->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    label->setFont(font);
    // Freezes whatever size the label has now, so it must already have been placed.
    label->setFixedSize(label->size());
}

QLineEdit* numberBox(QWidget* parent, const char* name, Twips at, const QString& text,
                     int maxLength) {
    auto* box = place(new QLineEdit(text, parent), name, at);
    box->setAlignment(Qt::AlignCenter);
    box->setMaxLength(maxLength);
    box->setFont(courier(layout::kCourierLargePx));
    return box;
}

QPushButton* button(QWidget* parent, const char* name, Twips at, const QString& caption) {
    return place(new QPushButton(caption, parent), name, at);
}

QPushButton* graphicalButton(QWidget* parent, const char* name, Twips at, const QString& caption) {
    return place(new GraphicalButton(caption, parent), name, at);
}

PictureBox* pictureBox(QWidget* parent, const char* name, Twips at) {
    const QRect outer = px(at);
    // The border takes its width from both sides: 1020 twips are 68 pixels outside, which leaves
    // 68 - 2 * 2 = 64 to draw on.
    const int border = layout::kPictureBorder;
    auto* box =
        new PictureBox(QSize(outer.width() - 2 * border, outer.height() - 2 * border), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->move(outer.topLeft());
    return box;
}

QString arrayName(const char* array, int index) {
    return QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index);
}

} // namespace veltrane
