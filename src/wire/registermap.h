#pragma once

#include "wire/commands.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace veltrane {

enum class Access : std::uint8_t { ReadOnly, ReadWrite };

constexpr std::string_view accessMark(Access access) {
    return access == Access::ReadWrite ? "(R/W)" : "(R)";
}

// Register addresses of the sensor, as a user types them into the address box.
namespace reg {
inline constexpr std::uint8_t kProductId = 0;
inline constexpr std::uint8_t kRevisionId = 1;
inline constexpr std::uint8_t kMotion = 2;
inline constexpr std::uint8_t kDeltaX = 3;
inline constexpr std::uint8_t kDeltaY = 4;
inline constexpr std::uint8_t kSqual = 5;
inline constexpr std::uint8_t kAveragePixel = 6;
inline constexpr std::uint8_t kMaximumPixel = 7;
inline constexpr std::uint8_t kConfiguration = 10;
inline constexpr std::uint8_t kDataOutL = 12;
inline constexpr std::uint8_t kDataOutH = 13;
inline constexpr std::uint8_t kShutterL = 14;
inline constexpr std::uint8_t kShutterH = 15;
inline constexpr std::uint8_t kFramePeriodL = 16;
inline constexpr std::uint8_t kFramePeriodH = 17;
} // namespace reg

// What each bit of a register means, bit 0 first.
inline constexpr int kBitCount = 8;
using BitMeanings = std::array<std::string_view, kBitCount>;

// The sensor's status byte.
inline constexpr BitMeanings kMotionBits{
    "Bit0 - Resolution (0=400, 1=800)",
    "Bit1 - Reserved",
    "Bit2 - Reserved",
    "Bit3 - X Overflow",
    "Bit4 - Y Overflow",
    "Bit5 - LED Fault",
    "Bit6 - Reserved",
    "Bit7 - Motion",
};

// clang-format off
inline constexpr BitMeanings kConfigurationBits{
    "Bit0 - SleepMode",
    "Bit1 - Reserved",
    "Bit2 - Reserved",
    "Bit3 - Pixel Dump",
    "Bit4 - Resolution",
    "Bit5 - Test",
    "Bit6 - Led Mode",
    "Bit7 - Reset",
};
// clang-format on

// One register of the scan record. The name is the sensor's own spelling
// (lower-case "y" and "h" included), the address the decimal number a user
// types into the address box.
struct RegisterRow {
    int index;
    std::string_view name;
    int address;
    Access access;
    const BitMeanings* bits = nullptr; // set for the registers shown bit by bit
};

// The board answers a scan with 15 bytes, one per row below, in this order.
// Addresses 8, 9 and 11 are not read by a scan.
inline constexpr int kScanRecordSize = kScanReplySize;

using ScanRecord = std::array<std::uint8_t, kScanRecordSize>;

inline constexpr std::array<RegisterRow, kScanRecordSize> kRegisterMap{{
    {0, "Product_ID", reg::kProductId, Access::ReadOnly},
    {1, "Revision_ID", reg::kRevisionId, Access::ReadOnly},
    {2, "Motion", reg::kMotion, Access::ReadOnly, &kMotionBits},
    {3, "Delta_X", reg::kDeltaX, Access::ReadOnly},
    {4, "Delta_y", reg::kDeltaY, Access::ReadOnly},
    {5, "SQUAL", reg::kSqual, Access::ReadOnly},
    {6, "Average_Pixel", reg::kAveragePixel, Access::ReadOnly},
    {7, "Maximum_Pixel", reg::kMaximumPixel, Access::ReadOnly},
    {8, "Configuration", reg::kConfiguration, Access::ReadWrite, &kConfigurationBits},
    {9, "Data_Out_L", reg::kDataOutL, Access::ReadOnly},
    {10, "Data_Out_H", reg::kDataOutH, Access::ReadOnly},
    {11, "Shutter_L", reg::kShutterL, Access::ReadOnly},
    {12, "Shutter_H", reg::kShutterH, Access::ReadOnly},
    {13, "Fram_Period_L", reg::kFramePeriodL, Access::ReadWrite},
    {14, "Fram_Period_h", reg::kFramePeriodH, Access::ReadWrite},
}};

// Places in the scan record that the console reads beyond the report.
inline constexpr int kMotionIndex = 2;
inline constexpr int kDeltaXIndex = 3;
inline constexpr int kDeltaYIndex = 4;
inline constexpr int kConfigurationIndex = 8;

// Where a toggled configuration bit is written back.
inline constexpr int kConfigurationAddress = reg::kConfiguration;

// The register addresses in the order a scan record lists them.
inline constexpr std::array<std::uint8_t, kScanRecordSize> kScanOrder = [] {
    std::array<std::uint8_t, kScanRecordSize> order{};
    for (int i = 0; i < kScanRecordSize; ++i)
        order[i] = static_cast<std::uint8_t>(kRegisterMap[i].address);
    return order;
}();

// A register label is its name padded to kNameWidth, then an address part
// of kAddressPartWidth, so that the value after it starts in column 31.
inline constexpr int kNameWidth = 14;
inline constexpr int kAddressWidth = 2;
inline constexpr int kAccessMarkWidth = 5;
inline constexpr int kAddressPartWidth = 16;
inline constexpr int kRegLabelWidth = kNameWidth + kAddressPartWidth;

namespace detail {

constexpr bool registerMapIsWellFormed() {
    for (int i = 0; i < kScanRecordSize; ++i) {
        const RegisterRow& row = kRegisterMap[i];
        // The label rule pads but never cuts: a longer name or a three-digit
        // address would shift the value column.
        if (row.index != i || row.name.empty() || int(row.name.size()) > kNameWidth ||
            row.address < 0 || row.address > 99 ||
            int(accessMark(row.access).size()) > kAccessMarkWidth)
            return false;
        for (int j = 0; j < i; ++j)
            if (kRegisterMap[j].address == row.address)
                return false;
    }
    return true;
}

} // namespace detail

static_assert(detail::registerMapIsWellFormed());
static_assert(kRegisterMap[kMotionIndex].name == "Motion");
static_assert(kRegisterMap[kDeltaXIndex].name == "Delta_X");
static_assert(kRegisterMap[kDeltaYIndex].name == "Delta_y");
static_assert(kRegisterMap[kConfigurationIndex].name == "Configuration");
static_assert(kRegisterMap[kConfigurationIndex].address == kConfigurationAddress);
static_assert(kRegisterMap[kConfigurationIndex].access == Access::ReadWrite);
static_assert(1 + kAddressWidth + 3 + kAccessMarkWidth + 5 == kAddressPartWidth);

} // namespace veltrane
