#include "widgets/linedisposer.h"

namespace veltrane {

LineDisposer::LineDisposer(QObject* parent) : QObject(parent) {
    // A zero interval runs one slice per pass of the event loop, after the
    // events that were waiting.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!step())
            timer_.stop();
    });
}

// What is still pending goes with the disposer.
LineDisposer::~LineDisposer() = default;

void LineDisposer::dispose(TextLines&& lines) {
    TextLines taken;
    taken.swap(lines);
    if (qsizetype(taken.size()) <= kSliceLines)
        return;
    pending_.push_back(std::move(taken));
    if (!timer_.isActive())
        timer_.start();
}

bool LineDisposer::step() {
    if (pending_.empty())
        return false;
    TextLines& oldest = pending_.front();
    if (qsizetype(oldest.size()) <= kSliceLines) {
        pending_.pop_front();
    } else {
        oldest.erase(oldest.end() - kSliceLines, oldest.end());
    }
    return !pending_.empty();
}

qsizetype LineDisposer::pendingLines() const {
    qsizetype lines = 0;
    for (const TextLines& taken : pending_)
        lines += qsizetype(taken.size());
    return lines;
}

} // namespace veltrane
