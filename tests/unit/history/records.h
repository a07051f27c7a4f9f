#pragma once

// Scan records built by register address, as the board fills them, so that
// a test never leans on where the code thinks a register sits.

#include "history/registerseries.h"
#include "wire/registermap.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace veltrane::test {

inline ScanRecord recordWith(std::initializer_list<std::pair<int, std::uint8_t>> byAddress) {
    ScanRecord record{};
    for (const auto& [address, value] : byAddress) {
        bool found = false;
        for (const RegisterRow& row : kRegisterMap)
            if (row.address == address) {
                record[std::size_t(row.index)] = value;
                found = true;
            }
        EXPECT_TRUE(found) << "no register at address " << address;
    }
    return record;
}

// A sample whose every series reads `value` where it can.
inline Sample sampleWith(std::uint8_t squal, std::uint16_t shutter = 0, std::uint8_t deltaX = 0) {
    Sample s;
    s.squal = squal;
    s.shutter = shutter;
    s.deltaX = deltaX;
    return s;
}

} // namespace veltrane::test
