#pragma once

#include <QObject>
#include <QTimer>

#include <deque>

class QTextDocument;

namespace veltrane {

// Takes text documents that are no longer shown and frees them a slice at a
// time between other events. Freeing a panel of 20,000 lines at once takes
// milliseconds; in slices no event waits behind more than one slice. Runs on
// the event loop of the one thread, like everything else.
class DocumentDisposer : public QObject {
    Q_OBJECT

public:
    // Lines freed per slice: about a quarter of a millisecond.
    static constexpr int kSliceLines = 250;

    explicit DocumentDisposer(QObject* parent = nullptr);
    ~DocumentDisposer() override;

    // Takes `doc` over (it becomes a child of the disposer). A document no
    // bigger than a slice is freed at once.
    void dispose(QTextDocument* doc);

    // Frees one slice of the oldest document taken; false when nothing is
    // left to free.
    bool step();

    bool idle() const { return pending_.empty(); }

private:
    std::deque<QTextDocument*> pending_;
    QTimer timer_;
};

} // namespace veltrane
