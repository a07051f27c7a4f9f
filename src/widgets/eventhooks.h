#pragma once

#include <QEvent>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace veltrane {

// Runs `handler` when `watched` gets an event of `type` (a double click on a
// text box); the event still reaches the widget.
void onEvent(QWidget& watched, QEvent::Type type, std::function<void()> handler);

// Runs `handler` on a click of the left button: a press on `watched`
// followed by a release while the pointer is still over it. A release of a
// press made elsewhere, or of another button, is no click.
void onClick(QWidget& watched, std::function<void()> handler);

// Runs `handler` once, after the first paint of `window` has gone to the
// screen: work the window need not wait for to be seen.
void afterFirstPaint(QWidget& window, std::function<void()> handler);

// Paints `window` at most once a frame: a repaint asked for sooner waits
// for the rest of the frame, and whatever was damaged meanwhile is painted
// together then. Everything the window's controls hold changes as before;
// only putting it on the screen waits. The frame is the display's (the
// refresh rate of the window's screen, 60 a second where it gives none)
// unless one is given.
void paintAtDisplayRate(QWidget& window,
                        std::optional<std::chrono::nanoseconds> frame = std::nullopt);

} // namespace veltrane
