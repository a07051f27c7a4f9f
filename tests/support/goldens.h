#pragma once

// Texts the console must produce to the letter, written out once for every
// test that checks them.

#include <array>

namespace veltrane::test {

// The report's fifteen labels as the user reads them, register name, address
// and access; each value starts right after, in column 31.
inline constexpr std::array<const char*, 15> kReportLabels{
    "Product_ID     0  - (R)   =   ", "Revision_ID    1  - (R)   =   ",
    "Motion         2  - (R)   =   ", "Delta_X        3  - (R)   =   ",
    "Delta_y        4  - (R)   =   ", "SQUAL          5  - (R)   =   ",
    "Average_Pixel  6  - (R)   =   ", "Maximum_Pixel  7  - (R)   =   ",
    "Configuration  10 - (R/W) =   ", "Data_Out_L     12 - (R)   =   ",
    "Data_Out_H     13 - (R)   =   ", "Shutter_L      14 - (R)   =   ",
    "Shutter_H      15 - (R)   =   ", "Fram_Period_L  16 - (R/W) =   ",
    "Fram_Period_h  17 - (R/W) =   ",
};

// The report of a record whose bytes 2, 3 and 4 are 128, 253 and 3 and whose
// other bytes are 0: every value starts in column 31, every line ends in
// CR LF.
inline constexpr const char* kEdgeCaseReport = "Product_ID     0  - (R)   =   0\r\n"
                                               "Revision_ID    1  - (R)   =   0\r\n"
                                               "Motion         2  - (R)   =   128\r\n"
                                               "Delta_X        3  - (R)   =   253\r\n"
                                               "Delta_y        4  - (R)   =   3\r\n"
                                               "SQUAL          5  - (R)   =   0\r\n"
                                               "Average_Pixel  6  - (R)   =   0\r\n"
                                               "Maximum_Pixel  7  - (R)   =   0\r\n"
                                               "Configuration  10 - (R/W) =   0\r\n"
                                               "Data_Out_L     12 - (R)   =   0\r\n"
                                               "Data_Out_H     13 - (R)   =   0\r\n"
                                               "Shutter_L      14 - (R)   =   0\r\n"
                                               "Shutter_H      15 - (R)   =   0\r\n"
                                               "Fram_Period_L  16 - (R/W) =   0\r\n"
                                               "Fram_Period_h  17 - (R/W) =   0\r\n";

} // namespace veltrane::test
