#pragma once

#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace veltrane {

// A push button that can show a back colour: its face is filled with the
// palette's button colour, whatever the style would draw, so a mode button
// turns pure red while its mode lasts.
class GraphicalButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A straight line of one pixel in the colour of disabled text.
class LineControl : public QWidget {
    Q_OBJECT

public:
    LineControl(int x1, int x2, int y, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The port list; it refreshes its entries' tooltips each time it opens.
class PortList : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void aboutToShowPopup();
};

// Runs `handler` when `watched` gets an event of `type` (a click on a label,
// a double click on a text box); the event still reaches the widget.
void onEvent(QWidget& watched, QEvent::Type type, std::function<void()> handler);

} // namespace veltrane
