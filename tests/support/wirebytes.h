#pragma once

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QMessageBox>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace veltrane::test {

// Bytes as the wire carries them, written as numbers: bytes({0x30, 0x35}).
inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// A 15-byte scan record, zero but for the given (index, value) pairs.
inline QByteArray scanRecord(std::initializer_list<std::pair<int, int>> set) {
    QByteArray r(15, '\0');
    for (const auto& [index, value] : set)
        r[index] = static_cast<char>(value);
    return r;
}

// Each byte's value, 0 to 255, as a report or a CSV row shows them.
inline QList<int> byteValues(const QByteArray& bytes) {
    QList<int> values;
    for (const char byte : bytes)
        values << static_cast<std::uint8_t>(byte);
    return values;
}

// The message boxes on the screen now.
inline QList<QMessageBox*> shownMessageBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}

} // namespace veltrane::test
