#pragma once

#include <QString>

#include <ostream>

// Shows a QString in a failed expectation with its line ends and non-ASCII
// characters spelled out, since those are what the encoder tests are about.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"';
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n')
            *os << "\\n";
        else if (u == '\r')
            *os << "\\r";
        else if (u == '"' || u == '\\')
            *os << '\\' << char(u);
        else if (u >= 0x20 && u < 0x7F)
            *os << char(u);
        else
            *os << "\\u{" << std::hex << int(u) << std::dec << '}';
    }
    *os << '"';
}
