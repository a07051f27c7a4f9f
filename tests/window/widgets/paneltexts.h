#pragma once

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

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

} // namespace veltrane::test
