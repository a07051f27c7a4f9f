/*
 * Runs callbacks on a widget's events, and limits how often a window paints, by means of event
 * filters. The free functions at the end create a filter object as a child of the widget and
 * install it there, so it is freed with the widget and callers keep no handle. A filter sees an
 * event before the widget does. The callback filters let the event through; the pacing one
 * swallows paint requests that come too soon and posts a replacement later.
 */
#include "widgets/eventhooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace veltrane {

namespace {

class EventHook : public QObject {
public:
    EventHook(QEvent::Type type, std::function<void()> handler, QObject* parent)
        : QObject(parent), type_(type), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            handler_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> handler_;
};

// Pairs a press with its release through pressed_. Qt sends the second press of a double click as
// MouseButtonDblClick, which leaves pressed_ false, so a double click runs the handler once, at
// its first release.
class ClickHook : public QObject {
public:
    ClickHook(std::function<void()> handler, QWidget* parent)
        : QObject(parent), widget_(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press of another button clears the flag: left down, right down, left up is no
            // click.
            pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                               widget_->rect().contains(mouse->position().toPoint());
            // Cleared before the handler runs, so events that arrive while it is running find no
            // press left over.
            pressed_ = false;
            if (click)
                handler_();
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QWidget* widget_;
    std::function<void()> handler_;
    bool pressed_ = false;
};

class FirstPaintHook : public QObject {
public:
    FirstPaintHook(std::function<void()> handler, QWidget& window)
        : QObject(&window), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent() && handler_) {
            // Queued: the paint and its flush to the screen end first.
            QMetaObject::invokeMethod(
                parent(), [handler = std::move(handler_)] { handler(); }, Qt::QueuedConnection);
            // A moved-from std::function has an unspecified value; null makes the test above fail
            // for a paint that comes before deleteLater() takes effect.
            handler_ = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> handler_;
};

// Qt asks a window to paint with an UpdateRequest, posted once until the
// window has painted, and keeps the damaged areas until then. One that comes
// within a frame of the last paint is held back and posted again once the
// frame is over; the paint then covers everything damaged since.
class FramePacer : public QObject {
public:
    FramePacer(QWidget& window, std::optional<std::chrono::nanoseconds> frame)
        : QObject(&window), window_(window), frame_(frame) {
        later_.setSingleShot(true);
        later_.setTimerType(Qt::PreciseTimer);
        connect(&later_, &QTimer::timeout, this, [this] {
            // The posted event passes through this filter again, by then normally a full frame
            // after the last paint.
            QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest),
                                        Qt::LowEventPriority);
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest)
            return false;
        const std::chrono::nanoseconds frame = this->frame();
        // Before the first paint the elapsed time counts as a whole frame, so that paint is not
        // delayed.
        const std::chrono::nanoseconds since{lastPaint_.isValid() ? lastPaint_.nsecsElapsed()
                                                                  : frame.count()};
        if (since >= frame) {
            later_.stop();
            lastPaint_.start();
            return false;
        }
        // A running timer is left alone, since restarting it at each request would keep putting
        // the paint off. The wait is rounded up to whole milliseconds: at 60 Hz a frame is
        // 16,666,667 ns, so a request 5 ms after a paint waits 12 ms; 11 would end inside the
        // frame.
        if (!later_.isActive())
            later_.start(std::chrono::ceil<std::chrono::milliseconds>(frame - since));
        return true;
    }

private:
    std::chrono::nanoseconds frame() const {
        if (frame_)
            return *frame_;
        // Asked at each request, so a window moved to another screen takes on that screen's rate.
        const QScreen* screen = window_.screen();
        const double hertz = screen ? screen->refreshRate() : 0;
        return std::chrono::nanoseconds(std::llround(1e9 / (hertz >= 1 ? hertz : 60)));
    }

    QWidget& window_;
    std::optional<std::chrono::nanoseconds> frame_;
    QElapsedTimer lastPaint_;
    QTimer later_;
};

} // namespace

void afterFirstPaint(QWidget& window, std::function<void()> handler) {
    window.installEventFilter(new FirstPaintHook(std::move(handler), window));
}

void paintAtDisplayRate(QWidget& window, std::optional<std::chrono::nanoseconds> frame) {
    window.installEventFilter(new FramePacer(window, frame));
}

void onEvent(QWidget& watched, QEvent::Type type, std::function<void()> handler) {
    watched.installEventFilter(new EventHook(type, std::move(handler), &watched));
}

void onClick(QWidget& watched, std::function<void()> handler) {
    watched.installEventFilter(new ClickHook(std::move(handler), &watched));
}

} // namespace veltrane
