#pragma once

#include <QPushButton>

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

} // namespace veltrane
