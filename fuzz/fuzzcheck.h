#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A broken invariant ends the run at once: libFuzzer takes the abort as a
// crash and keeps the input that caused it. The message says what was
// expected, so a saved input can be read without a debugger.
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n  ", __FILE__, __LINE__,            \
                         #condition);                                                              \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fputc('\n', stderr);                                                              \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace veltrane::fuzz {

// A text as a message can show it: printable ASCII as it is, everything else
// (line ends, control characters, anything beyond ASCII) percent-encoded.
inline std::string printable(const QString& text) {
    return text.toUtf8().toPercentEncoding(" !\"#$&'()*+,-./:;<=>?@[]^_`{|}~").toStdString();
}

inline std::string hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

// Input bytes read as UTF-16, two bytes (high first) a character, so that
// every character, line separators and lone surrogates included, is one
// short step away; an odd last byte is left out.
inline QString utf16Text(const std::vector<std::uint8_t>& bytes) {
    QString text;
    text.reserve(qsizetype(bytes.size() / 2));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(bytes[i] << 8 | bytes[i + 1])));
    return text;
}

} // namespace veltrane::fuzz
