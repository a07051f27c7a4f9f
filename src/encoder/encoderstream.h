#pragma once

#include <QString>

namespace veltrane {

// What one poll of the encoder stream makes of the text it read: the
// completed lines, newest first, each followed by one line feed, and the
// unfinished line that waits for its line feed.
struct EncoderStep {
    QString block;
    QString carry;

    friend bool operator==(const EncoderStep&, const EncoderStep&) = default;
};

// In encoder mode the board sends free lines separated by a line feed (0x0A);
// a carriage return is an ordinary character and stays where it came. `carry`
// is put in front of the first line of `text`. Text without a line feed only
// grows the carry; empty text leaves everything as it was.
EncoderStep encoderStep(const QString& carry, const QString& text);

// The encoder stream between polls: holds the unfinished line, `LineCarry`,
// which outlives Encoder Off and On and the emptying of the panel, so a line
// the board had begun is finished by the first text of the next run.
class EncoderStream {
public:
    // Takes the text of one poll and gives the block to put in front of the
    // panel (empty when no line was completed).
    QString take(const QString& text);

    const QString& carry() const { return LineCarry; }
    // The rest of the unfinished line was lost (the input buffer overflowed
    // and whole lines gave way): what was held of it is no line's start.
    void forgetCarry() { LineCarry.clear(); }

private:
    QString LineCarry;
};

} // namespace veltrane
