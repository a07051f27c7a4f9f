#include "imaging/keypresscode.h"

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

} // namespace veltrane
