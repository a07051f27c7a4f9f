#pragma once

#include "widgets/textlines.h"

#include <QObject>
#include <QTimer>

#include <deque>

namespace veltrane {

// Takes lines that are no longer shown and frees them a slice at a time
// between other events. Freeing a panel of 20,000 lines at once takes about
// a millisecond; in slices no event waits behind more than one slice. Runs
// on the event loop of the one thread, like everything else.
class LineDisposer : public QObject {
    Q_OBJECT

public:
    // Lines freed per slice.
    static constexpr int kSliceLines = 1000;

    explicit LineDisposer(QObject* parent = nullptr);
    ~LineDisposer() override;

    // Takes `lines` over and leaves them empty. No more than a slice is
    // freed at once.
    void dispose(TextLines&& lines);

    // Frees one slice of the oldest lines taken; false when nothing is left
    // to free.
    bool step();

    bool idle() const { return pending_.empty(); }

    // Lines waiting to be freed.
    qsizetype pendingLines() const;

private:
    std::deque<TextLines> pending_;
    QTimer timer_;
};

} // namespace veltrane
