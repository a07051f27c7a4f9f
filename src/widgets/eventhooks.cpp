#include "widgets/eventhooks.h"

#include <QMouseEvent>
#include <QObject>
#include <QWidget>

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

class ClickHook : public QObject {
public:
    ClickHook(std::function<void()> handler, QWidget* parent)
        : QObject(parent), widget_(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                               widget_->rect().contains(mouse->position().toPoint());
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

} // namespace

void onEvent(QWidget& watched, QEvent::Type type, std::function<void()> handler) {
    watched.installEventFilter(new EventHook(type, std::move(handler), &watched));
}

void onClick(QWidget& watched, std::function<void()> handler) {
    watched.installEventFilter(new ClickHook(std::move(handler), &watched));
}

} // namespace veltrane
