// The key filter's decision without a widget: a key press (key, modifiers,
// the text it carries) into the character code a KeyPress handler sees, and
// that code into what the scale box does with it. The code is held to what
// must hold whatever the key: only the first character of the text counts;
// the modifiers that make no control code change nothing, and Alt makes Ctrl
// none (AltGr types plain characters); a plain key types its text; Ctrl never
// types a printable code, takes a letter of either case alike, and keeps the
// low five bits of the character; Enter and Backspace type without text, and
// Tab, Backtab and Delete never type. The exact codes are a table in the key
// filter's tests.
//
// Input: a key (one of the keys that matter, or any number), the modifiers,
// a code for the scale box on its own, then the text as UTF-16.
#include "fuzz/fuzzcheck.h"
#include "imaging/trackmath.h"
#include "widgets/keypressfilter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

constexpr int kKeys[] = {
    Qt::Key_Return,    Qt::Key_Enter,   Qt::Key_Backspace,  Qt::Key_Tab,         Qt::Key_Backtab,
    Qt::Key_Delete,    Qt::Key_Escape,  Qt::Key_Left,       Qt::Key_Home,        Qt::Key_F1,
    Qt::Key_Shift,     Qt::Key_Control, Qt::Key_Alt,        Qt::Key_AltGr,       Qt::Key_Meta,
    Qt::Key_A,         Qt::Key_M,       Qt::Key_Z,          Qt::Key_0,           Qt::Key_9,
    Qt::Key_Minus,     Qt::Key_Space,   Qt::Key_At,         Qt::Key_BracketLeft, Qt::Key_Underscore,
    Qt::Key_QuoteLeft, Qt::Key_unknown, Qt::Key_Dead_Acute,
};

bool typesWithoutText(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace;
}

bool neverTypes(int key) {
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete;
}

// The scale box takes digits, the minus sign and Backspace as they come;
// Enter resets the graph first; every other code is cancelled.
ScaleKey expectedScaleKey(char16_t code) {
    if (code == 0x0D)
        return ScaleKey::ResetThenPass;
    if (QStringLiteral("0123456789-\b").contains(QChar(code)))
        return ScaleKey::Pass;
    return ScaleKey::Cancel;
}

std::string codeText(std::optional<char16_t> code) {
    return code ? std::to_string(int(*code)) : std::string("nothing");
}

void checkScaleKey(char16_t code) {
    const ScaleKey got = classifyScaleKey(code);
    FUZZ_CHECK(got == expectedScaleKey(code), "code %d: the scale box does %d, expected %d",
               int(code), int(got), int(expectedScaleKey(code)));
}

// The text with its first character in the other case, when it is an ASCII letter.
QString otherCase(const QString& text) {
    QString swapped = text;
    const char16_t c = text.front().unicode();
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        swapped[0] = QChar(char16_t(c ^ 0x20));
    return swapped;
}

void checkCode(int key, Qt::KeyboardModifiers modifiers, const QString& text,
               Qt::KeyboardModifiers others) {
    const std::optional<char16_t> code = keyPressCode(key, modifiers, text);
    auto same = [&](Qt::KeyboardModifiers m, const QString& t, const char* what) {
        const std::optional<char16_t> got = keyPressCode(key, m, t);
        FUZZ_CHECK(got == code, "key 0x%x, modifiers 0x%x, text \"%s\": %s gives %s instead of %s",
                   unsigned(key), unsigned(modifiers.toInt()), printable(text).c_str(), what,
                   codeText(got).c_str(), codeText(code).c_str());
    };
    same(modifiers, text.left(1), "the first character alone");
    same(modifiers ^ others, text, "Shift, Keypad, Meta or group switch");

    const bool control =
        modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier);
    if (!control)
        same(Qt::NoModifier, text, "no modifier");
    if (modifiers.testFlag(Qt::AltModifier))
        same(modifiers ^ Qt::ControlModifier, text, "Ctrl with Alt (AltGr)");

    if (neverTypes(key)) {
        FUZZ_CHECK(!code, "key 0x%x typed %d", unsigned(key), int(code.value_or(0)));
        return;
    }
    if (typesWithoutText(key)) {
        FUZZ_CHECK(code.has_value(), "key 0x%x typed nothing", unsigned(key));
        same(modifiers, QString(), "the key without its text");
        return;
    }
    if (text.isEmpty()) {
        FUZZ_CHECK(!code, "key 0x%x without text typed %d", unsigned(key), int(code.value_or(0)));
        return;
    }
    const char16_t first = text.front().unicode();
    if (!control) {
        FUZZ_CHECK(code == first, "key 0x%x, text \"%s\": a plain key typed %s", unsigned(key),
                   printable(text).c_str(), codeText(code).c_str());
        return;
    }
    same(modifiers, otherCase(text), "the letter in the other case");
    if (!code)
        return;
    FUZZ_CHECK(*code < 0x20, "Ctrl with \"%s\" typed the printable code %d",
               printable(text).c_str(), int(*code));
    FUZZ_CHECK((*code & 0x1F) == (first & 0x1F),
               "Ctrl with \"%s\" typed %d, not the control code of its character",
               printable(text).c_str(), int(*code));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int key = in.ConsumeBool() ? in.PickValueInArray(kKeys) : in.ConsumeIntegral<int>();
    const auto modifiers =
        Qt::KeyboardModifiers::fromInt(in.ConsumeIntegral<int>()) & Qt::KeyboardModifierMask;
    // Modifiers that never make a control code.
    const auto others =
        Qt::KeyboardModifiers::fromInt(in.ConsumeIntegral<int>()) &
        (Qt::ShiftModifier | Qt::KeypadModifier | Qt::MetaModifier | Qt::GroupSwitchModifier);
    const auto alone = in.ConsumeIntegral<char16_t>();
    const QString text = utf16Text(in.ConsumeRemainingBytes<std::uint8_t>());

    checkCode(key, modifiers, text, others);

    // What reaches the box of each key, and of any code at all.
    if (const std::optional<char16_t> code = keyPressCode(key, modifiers, text))
        checkScaleKey(*code);
    checkScaleKey(alone);
    return 0;
}
