#include "documentdisposer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace veltrane {

DocumentDisposer::DocumentDisposer(QObject* parent) : QObject(parent) {
    // A zero interval runs one slice per pass of the event loop, after the
    // events that were waiting.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!step())
            timer_.stop();
    });
}

// What is still pending is a child and goes with the disposer.
DocumentDisposer::~DocumentDisposer() = default;

void DocumentDisposer::dispose(QTextDocument* doc) {
    if (!doc)
        return;
    if (doc->blockCount() <= kSliceLines) {
        delete doc;
        return;
    }
    doc->setParent(this);
    pending_.push_back(doc);
    if (!timer_.isActive())
        timer_.start();
}

bool DocumentDisposer::step() {
    if (pending_.empty())
        return false;
    QTextDocument* doc = pending_.front();
    const int blocks = doc->blockCount();
    if (blocks <= kSliceLines) {
        pending_.pop_front();
        delete doc;
    } else {
        // From the end, so the document has only its last block to re-check.
        QTextCursor cut(doc);
        cut.setPosition(doc->findBlockByNumber(blocks - kSliceLines).position());
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    return !pending_.empty();
}

} // namespace veltrane
