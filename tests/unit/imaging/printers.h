/*
 * Teaches gtest to print QString and BoardPixel through PrintTo overloads, which
 * argument-dependent lookup finds in each type's own namespace.
 */
#pragma once

#include "imaging/trackmath.h"

#include <QString>

#include <ostream>

// Readable values in failure messages.

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace veltrane {

inline void PrintTo(const BoardPixel& pixel, std::ostream* out) {
    *out << "(column " << pixel.column << ", row " << pixel.row << ")";
}

} // namespace veltrane
