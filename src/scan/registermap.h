#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace veltrane {

enum class Access : std::uint8_t { ReadOnly, ReadWrite };

constexpr std::string_view accessMark(Access access) {
    return access == Access::ReadWrite ? "(R/W)" : "(R)";
}

// What each bit of a register means, bit 0 first.
using BitCaptions = std::array<std::string_view, 8>;

// The sensor's status byte.
inline constexpr BitCaptions kMotionBits{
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
inline constexpr BitCaptions kConfigurationBits{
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
    const BitCaptions* bits = nullptr; // set for the registers shown bit by bit
};

// The board answers a scan with 15 bytes, one per row below, in this order.
// Addresses 8, 9 and 11 are not read by a scan.
inline constexpr int kScanRecordSize = 15;

using ScanRecord = std::array<std::uint8_t, kScanRecordSize>;

inline constexpr std::array<RegisterRow, kScanRecordSize> kRegisterMap{{
    {0, "Product_ID", 0, Access::ReadOnly},
    {1, "Revision_ID", 1, Access::ReadOnly},
    {2, "Motion", 2, Access::ReadOnly, &kMotionBits},
    {3, "Delta_X", 3, Access::ReadOnly},
    {4, "Delta_y", 4, Access::ReadOnly},
    {5, "SQUAL", 5, Access::ReadOnly},
    {6, "Average_Pixel", 6, Access::ReadOnly},
    {7, "Maximum_Pixel", 7, Access::ReadOnly},
    {8, "Configuration", 10, Access::ReadWrite, &kConfigurationBits},
    {9, "Data_Out_L", 12, Access::ReadOnly},
    {10, "Data_Out_H", 13, Access::ReadOnly},
    {11, "Shutter_L", 14, Access::ReadOnly},
    {12, "Shutter_H", 15, Access::ReadOnly},
    {13, "Fram_Period_L", 16, Access::ReadWrite},
    {14, "Fram_Period_h", 17, Access::ReadWrite},
}};

// Places in the scan record that the console reads beyond the report.
inline constexpr int kMotionIndex = 2;
inline constexpr int kDeltaXIndex = 3;
inline constexpr int kDeltaYIndex = 4;
inline constexpr int kConfigurationIndex = 8;

// Where a toggled configuration bit is written back.
inline constexpr int kConfigurationAddress = 10;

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
