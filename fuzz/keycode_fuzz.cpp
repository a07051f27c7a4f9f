// The scale box's key decision without a widget: a key press (key, modifiers,
// the text it carries) into the character code a KeyPress handler sees, and
// that code into what the box does with it. Both are held against their rule
// written out as tables, and against what must not matter: any character of
// the text after the first, and the modifiers that make no control code.
//
// Input: a key (one of the keys that matter, or any number), the modifiers,
// a code for the scale box on its own, then the text as UTF-16.
#include "fuzz/fuzzcheck.h"
#include "imaging/keypresscode.h"
#include "imaging/trackmath.h"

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

// Ctrl with one of these types the control code of its place, 0 to 31;
// a lower-case letter counts as its capital.
const QString kControlRow = QStringLiteral("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_");

std::optional<char16_t> expectedCode(int key, Qt::KeyboardModifiers modifiers,
                                     const QString& text) {
    // AltGr comes as Ctrl with Alt and types plain characters.
    const bool control =
        (modifiers & (Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return char16_t(control ? 0x0A : 0x0D);
    case Qt::Key_Backspace:
        return char16_t(control ? 0x7F : 0x08);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return std::nullopt;
    default:
        break;
    }
    if (text.isEmpty())
        return std::nullopt;
    const char16_t c = text.front().unicode();
    if (!control || c < 0x20)
        return c;
    const char16_t capital = c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
    const qsizetype place = kControlRow.indexOf(QChar(capital));
    if (place < 0)
        return std::nullopt;
    return char16_t(place);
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

    const std::optional<char16_t> code = keyPressCode(key, modifiers, text);
    const std::optional<char16_t> expected = expectedCode(key, modifiers, text);
    FUZZ_CHECK(code == expected, "key 0x%x, modifiers 0x%x, text \"%s\": code %s, expected %s",
               unsigned(key), unsigned(modifiers.toInt()), printable(text).c_str(),
               codeText(code).c_str(), codeText(expected).c_str());

    const std::optional<char16_t> firstOnly = keyPressCode(key, modifiers, text.left(1));
    FUZZ_CHECK(firstOnly == code, "key 0x%x, text \"%s\": the characters after the first count",
               unsigned(key), printable(text).c_str());
    const std::optional<char16_t> withOthers = keyPressCode(key, modifiers ^ others, text);
    FUZZ_CHECK(withOthers == code, "key 0x%x, text \"%s\": modifiers 0x%x change the code",
               unsigned(key), printable(text).c_str(), unsigned(others.toInt()));
    if (code && modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier))
        FUZZ_CHECK(*code < 0x20 || *code == 0x7F, "Ctrl typed the printable code %d", int(*code));

    // What reaches the box of each key, and of any code at all.
    if (code)
        checkScaleKey(*code);
    checkScaleKey(alone);
    return 0;
}
