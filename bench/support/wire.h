#pragma once

// The serial line's arithmetic, which every physical reference in the
// benchmark table comes from, and the board's encoder text.

#include <QByteArray>

namespace veltrane::bench {

// 57600 baud, 8N1: a start bit, eight data bits and a stop bit per byte.
inline constexpr int kBaud = 57600;
inline constexpr int kBitsPerByte = 10;
inline constexpr double kWireBytesPerSecond = double(kBaud) / kBitsPerByte; // 5760

inline constexpr int kScanRecordBytes = 15;
inline constexpr int kFrameReplyBytes = 256;
// "ENC nnnnnn X=+xxxxxx Y=+yyyyyy" and CR LF.
inline constexpr int kEncoderLineBytes = 32;

inline constexpr int kPollIntervalMs = 50;   // the encoder poll
inline constexpr int kFrameIntervalMs = 200; // Scan Frame On's tick

// How long `bytes` take on the wire, in milliseconds.
constexpr double wireMs(int bytes) {
    return bytes * 1000.0 / kWireBytesPerSecond;
}

// What one poll finds after 50 ms of text at full speed: 288 bytes.
inline constexpr int kPollBytes = int(kWireBytesPerSecond * kPollIntervalMs / 1000);

// `count` encoder lines as the board sends them, numbered from `first`.
inline QByteArray encoderText(int first, int count) {
    QByteArray text;
    text.reserve(qsizetype(count) * kEncoderLineBytes);
    for (int n = first; n < first + count; ++n) {
        const int x = (n * 37) % 200000 - 100000;
        const int y = (n * 91) % 200000 - 100000;
        text += QByteArray("ENC ") + QByteArray::number(n % 1000000).rightJustified(6, '0') +
                " X=" + (x < 0 ? "-" : "+") +
                QByteArray::number(x < 0 ? -x : x).rightJustified(6, '0') +
                " Y=" + (y < 0 ? "-" : "+") +
                QByteArray::number(y < 0 ? -y : y).rightJustified(6, '0') + "\r\n";
    }
    return text;
}

} // namespace veltrane::bench
