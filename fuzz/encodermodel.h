#pragma once

#include "encoderstream.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace veltrane::fuzz {

// The encoder poll's rule written the plainest way, to hold the real one
// against: split the text at every line feed, put the carry in front of the
// first piece, put each piece but the last, with a line feed, in front of the
// lines before it, and keep the last piece as the new carry.
inline EncoderStep referenceStep(const QString& carry, const QString& text) {
    QStringList pieces = text.split(QChar(0x0A));
    pieces.front().prepend(carry);
    QString block;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        block = pieces[i] + QChar(0x0A) + block;
    return {block, pieces.back()};
}

} // namespace veltrane::fuzz
