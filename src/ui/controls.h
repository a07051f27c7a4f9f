#pragma once

#include "ui/layout.h"

#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace veltrane {

class PictureBox;

// The window's controls made from its layout table: each at its place, in
// pixels, named as the code names it.

template <typename W> W* place(W* widget, const char* name, layout::Twips at) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(layout::px(at));
    return widget;
}

// "Courier New" resolves through fontconfig to a metric-compatible
// monospace; where it does not, any monospace will do.
QFont courier(int pixelSize, bool bold = false);

// A caption that changes with every record (the track's position, a bit of
// the panels): in the fixed-pitch font its ASCII needs no shaping, which
// draws the same pixels for less; and a label of a fixed size does not have
// its parent look at its size again at each change.
void changesOften(QLabel* label);

// A one-line box for a number: centred, at most `maxLength` characters.
QLineEdit* numberBox(QWidget* parent, const char* name, layout::Twips at, const QString& text,
                     int maxLength);

QPushButton* button(QWidget* parent, const char* name, layout::Twips at, const QString& caption);
// A button whose back colour can be read and set.
QPushButton* graphicalButton(QWidget* parent, const char* name, layout::Twips at,
                             const QString& caption);

// A picture box: its outer rectangle's place from the table, its drawable
// area the size of the canvas it shows, with the border around it.
PictureBox* pictureBox(QWidget* parent, const char* name, layout::Twips at);

// The name of element `index` of a control array: "LabelBitMotion_3".
QString arrayName(const char* array, int index);

} // namespace veltrane
