#pragma once

#include <QWidget>

namespace veltrane {

// A straight horizontal line of one pixel in the colour of disabled text.
class LineControl : public QWidget {
    Q_OBJECT

public:
    LineControl(int x1, int x2, int y, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace veltrane
