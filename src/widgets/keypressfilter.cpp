#include "widgets/keypressfilter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <utility>

namespace veltrane {

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kLineFeed = 10; // Ctrl+Enter
constexpr char16_t kRubout = 0x7F; // Ctrl+Backspace
constexpr char16_t kControlMask = 0x1F;

} // namespace

std::optional<char16_t> keyPressCode(int key, Qt::KeyboardModifiers modifiers,
                                     const QString& text) {
    // Ctrl together with Alt is AltGr on some keyboards, which types plain characters.
    const bool control =
        modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return control ? kLineFeed : kCarriageReturn;
    case Qt::Key_Backspace:
        return control ? kRubout : kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        // Some platforms attach a character to these; they still type nothing.
        return std::nullopt;
    default:
        break;
    }
    if (text.isEmpty())
        return std::nullopt;
    const char16_t first = text.front().unicode();
    if (!control)
        return first;
    // The platform may give Ctrl+A as "\x01" or as "a" with the Ctrl flag.
    if (first < 0x20)
        return first;
    if ((first >= u'a' && first <= u'z') || (first >= u'@' && first <= u'_'))
        return static_cast<char16_t>(first & kControlMask);
    // Ctrl with a digit or other sign types nothing.
    return std::nullopt;
}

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
