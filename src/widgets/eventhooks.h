#pragma once

#include <QEvent>

#include <functional>

class QWidget;

namespace veltrane {

// Runs `handler` when `watched` gets an event of `type` (a double click on a
// text box); the event still reaches the widget.
void onEvent(QWidget& watched, QEvent::Type type, std::function<void()> handler);

// Runs `handler` on a click of the left button: a press on `watched`
// followed by a release while the pointer is still over it. A release of a
// press made elsewhere, or of another button, is no click.
void onClick(QWidget& watched, std::function<void()> handler);

} // namespace veltrane
