/*
 * Checks which character code a key press stands for, and how an event filter hands such codes to
 * a handler that may cancel them. The first test calls the mapping directly; the others send Qt
 * events to a line edit and compare the codes the handler saw with the text, cursor or selection
 * left in the box. A cancelled character costs a key press its whole event, but an input method
 * commit loses that character alone.
 */
#include "widgets/keypressfilter.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace veltrane {
namespace {

// A line edit with the filter installed; the handler records every code it
// gets and cancels the codes listed.
struct FilterFixture {
    // Filled before the cancel check, so a cancelled code is listed here too, in the order the
    // handler was called.
    std::vector<char16_t> seen;
    std::vector<char16_t> cancel;
    QLineEdit edit{QStringLiteral("12")};
    // The lambda keeps a pointer to the fixture and uses both vectors, which are declared above it
    // so that they exist before the filter and outlive it.
    KeyPressFilter filter{[this](char16_t& code) {
        seen.push_back(code);
        // The code comes by reference: setting it to zero is how the handler tells the filter to
        // cancel.
        if (std::find(cancel.begin(), cancel.end(), code) != cancel.end())
            code = 0;
    }};

    FilterFixture() { edit.installEventFilter(&filter); }
};

TEST(KeyPressCode, CharacterKeysGiveTheirCodeAndOthersNone) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<char16_t> code;
    };
    const Qt::KeyboardModifiers none;
    // An empty optional means the key gives no code at all, which is not the same as a code of
    // zero.
    const std::optional<char16_t> noKeyPress;
    // With Ctrl a letter gives its place in the alphabet, whatever its case or the text that came
    // with it: A gives 1, V gives 22. The key counts as well as the text: Delete gives none even
    // when it carries 0x7F, the code that Ctrl+Backspace gives. Ctrl with Alt is how AltGr
    // arrives, so that row keeps its character.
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

TEST(KeyPressFilter, GivesEachCharacterKeyToTheHandlerOncePerPress) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<char16_t> seen;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, {}, {13}},  {"digit", Qt::Key_7, {}, {u'7'}},
        {"letter", Qt::Key_Q, {}, {u'q'}},    {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, {1}},
        {"left arrow", Qt::Key_Left, {}, {}}, {"Delete", Qt::Key_Delete, {}, {}},
        {"Home", Qt::Key_Home, {}, {}},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so codes from the row before are not counted again.
        FilterFixture f;
        // A click is a press and a release; one expected code per row also shows that the release
        // adds none.
        QTest::keyClick(&f.edit, c.key, c.modifiers);
        EXPECT_EQ(f.seen, c.seen) << c.name;
    }
}

TEST(KeyPressFilter, ACancelledKeyNeverReachesTheBoxAndAPassedOneDoes) {
    FilterFixture f;
    // 1 and 22 are the codes of Ctrl+A and Ctrl+V.
    f.cancel = {u'x', 1, 22};
    // Puts the cursor after "12" without selecting, so a typed 3 is appended and gives "123"
    // instead of replacing a selection.
    f.edit.end(false);
    QTest::keyClick(&f.edit, Qt::Key_X);
    EXPECT_EQ(f.edit.text(), QStringLiteral("12"));
    QTest::keyClick(&f.edit, Qt::Key_3);
    EXPECT_EQ(f.edit.text(), QStringLiteral("123"));

    QTest::keyClick(&f.edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(f.edit.hasSelectedText()) << "Ctrl+A is a control character, cancelled";

    // Gives the clipboard something to paste; otherwise the text would stay "123" even if Ctrl+V
    // got through.
    QGuiApplication::clipboard()->setText(QStringLiteral("999"));
    QTest::keyClick(&f.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edit.text(), QStringLiteral("123")) << "Ctrl+V is a control character, cancelled";
}

TEST(KeyPressFilter, KeysThatTypeNoCharacterPassUntouched) {
    FilterFixture f;
    f.cancel = {u'x'};
    f.edit.end(false);
    // From the end of "12", Left moves the cursor from 2 to 1, Home to 0, and Delete then removes
    // the "1" after it.
    QTest::keyClick(&f.edit, Qt::Key_Left);
    EXPECT_EQ(f.edit.cursorPosition(), 1);
    QTest::keyClick(&f.edit, Qt::Key_Home);
    EXPECT_EQ(f.edit.cursorPosition(), 0);
    QTest::keyClick(&f.edit, Qt::Key_Delete);
    EXPECT_EQ(f.edit.text(), QStringLiteral("2"));
    EXPECT_TRUE(f.seen.empty());
}

TEST(KeyPressFilter, AnEventWithSeveralCharactersIsOneKeyPressEach) {
    FilterFixture f;
    f.cancel = {u'a'};
    f.edit.end(false);
    // Built by hand so that one press carries two characters. The handler passes the 1 and cancels
    // the a, yet the box gets neither.
    QKeyEvent both(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1a"));
    QApplication::sendEvent(&f.edit, &both);
    EXPECT_EQ(f.seen, (std::vector<char16_t>{u'1', u'a'}));
    EXPECT_EQ(f.edit.text(), QStringLiteral("12")) << "one cancelled character drops the event";

    // The dropped event left "12" and the cursor at its end, so the next two digits make "1234".
    f.seen.clear();
    QKeyEvent digits(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("34"));
    QApplication::sendEvent(&f.edit, &digits);
    EXPECT_EQ(f.seen, (std::vector<char16_t>{u'3', u'4'}));
    EXPECT_EQ(f.edit.text(), QStringLiteral("1234"));
}

// Compose sequences and dead keys reach the box as text an input method
// commits, not as key presses: the same handler sees every character.
TEST(KeyPressFilter, TextCommittedByAnInputMethodPassesTheSameHandler) {
    struct Case {
        const char* name;
        QString commit;
        std::vector<char16_t> cancel;
        QString kept;
    };
    const Case cases[] = {
        {"a letter composed with a dead key is cancelled",
         QStringLiteral("\u00e9"),
         {u'\u00e9'},
         QString()},
        {"digits pass", QStringLiteral("42"), {}, QStringLiteral("42")},
        {"only the cancelled characters go", QStringLiteral("4x2"), {u'x'}, QStringLiteral("42")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterFixture f;
        f.cancel = c.cancel;
        // Takes out the fixture's "12", so what the box holds afterwards comes from the commit
        // alone.
        f.edit.setText(QString());
        QInputMethodEvent event;
        event.setCommitString(c.commit);
        QApplication::sendEvent(&f.edit, &event);
        // The handler is expected to see every UTF-16 unit of the commit, cancelled or not: "4x2"
        // gives three codes although "42" is kept.
        std::vector<char16_t> every;
        for (const QChar ch : c.commit)
            every.push_back(ch.unicode());
        EXPECT_EQ(f.seen, every);
        EXPECT_EQ(f.edit.text(), c.kept);
    }
}

} // namespace
} // namespace veltrane
