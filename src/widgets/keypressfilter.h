#pragma once

#include <QObject>
#include <QString>
#include <Qt>

#include <functional>
#include <optional>

class QEvent;

namespace veltrane {

// The character code a key press types, as a text box's KeyPress handler
// sees it: 13 for Enter, 8 for Backspace, the character for a printable
// key, a control character (1 to 26 and the like) for Ctrl with a letter.
// Nothing for keys that type no character: arrows, Home, End, Delete,
// function keys, Tab (which moves the focus) and bare modifiers.
std::optional<char16_t> keyPressCode(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// An event filter that gives every character typed into the watched widget
// to a KeyPress handler first. The handler gets the key code by reference;
// setting it to 0 cancels the character, so the widget never sees it.
//
// Key presses: keys that type no character pass untouched; an event carrying
// several characters is handled as one KeyPress per character and dropped if
// any of them is cancelled. Text committed by an input method (compose
// sequences, dead keys) passes the same handler, character by character;
// only the characters that pass are committed, as the handler left them.
class KeyPressFilter : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(char16_t& keyCode)>;

    explicit KeyPressFilter(Handler handler, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filterKey(QEvent* event);
    void filterCommit(QEvent* event);

    Handler handler_;
};

} // namespace veltrane
