#include "widgets/keypressfilter.h"

#include "imaging/keypresscode.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <utility>

namespace veltrane {

KeyPressFilter::KeyPressFilter(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

bool KeyPressFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!handler_)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress)
        return filterKey(event);
    if (event->type() == QEvent::InputMethod)
        filterCommit(event);
    return QObject::eventFilter(watched, event);
}

bool KeyPressFilter::filterKey(QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<char16_t> first = keyPressCode(key->key(), key->modifiers(), key->text());
    if (!first)
        return false;

    char16_t code = *first;
    handler_(code);
    bool cancelled = code == 0;
    // An event may carry several characters (a compose sequence); each one
    // after the first is a KeyPress of its own. Only when the first code is
    // the text's own first character: Ctrl or Enter mappings carry no more.
    const QString text = key->text();
    if (text.size() > 1 && text.front().unicode() == *first) {
        for (qsizetype i = 1; i < text.size() && !cancelled; ++i) {
            char16_t next = text.at(i).unicode();
            handler_(next);
            cancelled = next == 0;
        }
    }
    return cancelled;
}

void KeyPressFilter::filterCommit(QEvent* event) {
    auto* method = static_cast<QInputMethodEvent*>(event);
    const QString committed = method->commitString();
    if (committed.isEmpty())
        return;
    QString kept;
    kept.reserve(committed.size());
    for (const QChar c : committed) {
        char16_t code = c.unicode();
        handler_(code);
        if (code != 0)
            kept += QChar(code);
    }
    if (kept != committed)
        method->setCommitString(kept, method->replacementStart(), method->replacementLength());
}

} // namespace veltrane
