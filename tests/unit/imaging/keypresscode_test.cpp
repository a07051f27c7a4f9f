/*
 * Checks how keyPressCode() turns a key, its modifiers and its text into one character code, or
 * into an empty optional where the key stands for no character. A single table holds the cases,
 * and a mismatch is reported by the case's name without stopping the rest.
 */
#include "imaging/keypresscode.h"

#include "tests/unit/imaging/printers.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(KeyPressCode, CharacterKeysGiveTheirCodeAndOthersNone) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<char16_t> code;
    };
    const Qt::KeyboardModifiers none;
    const std::optional<char16_t> noKeyPress;
    // Ctrl with a letter gives the letter's place in the alphabet, V being 22, whether the text
    // holds the letter or the control character. Ctrl and Alt together count as AltGr, so the text
    // decides again. Text alone is not enough: Tab and Delete bring some and still give no code,
    // while Enter gives 13 without any.
    const Case cases[] = {
        {"Enter", Qt::Key_Return, none, "\r", 13},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", 13},
        {"Enter without text", Qt::Key_Return, none, "", 13},
        {"Backspace", Qt::Key_Backspace, none, "\b", 8},
        {"digit", Qt::Key_5, none, "5", u'5'},
        {"keypad digit", Qt::Key_7, Qt::KeypadModifier, "7", u'7'},
        {"minus", Qt::Key_Minus, none, "-", u'-'},
        {"letter", Qt::Key_A, none, "a", u'a'},
        {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", u'A'},
        {"space", Qt::Key_Space, none, " ", u' '},
        {"Escape", Qt::Key_Escape, none, "\x1b", 27},
        {"Ctrl+A given as a letter", Qt::Key_A, Qt::ControlModifier, "a", 1},
        {"Ctrl+A given as a control character", Qt::Key_A, Qt::ControlModifier, "\x01", 1},
        {"Ctrl+Shift+V", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "V", 22},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, "\r", 10},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, "\b", 0x7F},
        {"Ctrl+digit", Qt::Key_1, Qt::ControlModifier, "1", noKeyPress},
        {"AltGr character", Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@", u'@'},
        {"left arrow", Qt::Key_Left, none, "", noKeyPress},
        {"Ctrl+left arrow", Qt::Key_Left, Qt::ControlModifier, "", noKeyPress},
        {"Home", Qt::Key_Home, none, "", noKeyPress},
        {"Delete with a character", Qt::Key_Delete, none, "\x7f", noKeyPress},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, "", noKeyPress},
        {"Tab", Qt::Key_Tab, none, "\t", noKeyPress},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "", noKeyPress},
        {"F1", Qt::Key_F1, none, "", noKeyPress},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", noKeyPress},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyPressCode(c.key, c.modifiers, c.text), c.code) << c.name;
}

} // namespace
} // namespace veltrane
