#pragma once

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QString>
#include <QStyleOptionSlider>
#include <QWidget>

#include <ostream>

// A rectangle in a failed expectation: where and how big.
inline void PrintTo(const QRect& rect, std::ostream* os) {
    *os << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

// What the data panel's tests give it and how they look at it.
namespace veltrane::test {

// The scan report's shape: fifteen lines, each ending in CR LF.
inline QString report() {
    QString text;
    for (int i = 0; i < 15; ++i)
        text += QStringLiteral("Register_%1     %1  - (R)   =   %2\r\n").arg(i).arg(i * 17);
    return text;
}

// `count` lines "<prefix> <n>" + `end`, n counting down from count - 1 to 0,
// as an encoder run leaves them: newest on top.
inline QString lines(int count, const QString& prefix, const QString& end = "\n") {
    QString text;
    text.reserve(count * (prefix.size() + 8));
    for (int n = count - 1; n >= 0; --n)
        text += prefix + ' ' + QString::number(n) + end;
    return text;
}

// The console's fixed-pitch font at a size in pixels.
inline QFont consoleFont(int pixels = 11) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixels);
    return font;
}

// What the screen shows of a widget: the pixels put in its window, not a
// fresh rendering of it.
inline QImage onScreen(QWidget& widget) {
    QCoreApplication::processEvents();
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return widget.screen()
        ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where the style puts a part of a scroll bar.
inline QRect partOf(const QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

// A read-only text box set up as the data panel is: lines wrapped at its
// width, the vertical scroll bar always there and no horizontal one.
inline void likeThePanel(QPlainTextEdit& box) {
    box.setReadOnly(true);
    box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The panel's text as a text box is given it to show the same lines: the
// panel counts no line after a final line end, where a text box has an
// empty one.
inline QString asInATextBox(QString text) {
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    else if (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

} // namespace veltrane::test
