#pragma once

#include <QString>
#include <Qt>

#include <optional>

namespace veltrane {

// The character code a key press types, as a text box's KeyPress handler
// sees it: 13 for Enter, 8 for Backspace, the character for a printable
// key, a control character (1 to 26 and the like) for Ctrl with a letter.
// Nothing for keys that type no character: arrows, Home, End, Delete,
// function keys, Tab (which moves the focus) and bare modifiers.
std::optional<char16_t> keyPressCode(int key, Qt::KeyboardModifiers modifiers, const QString& text);

} // namespace veltrane
