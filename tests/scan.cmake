# Tests of the scan area and the board's vocabulary; registered with
# veltrane_test() (see CMakeLists.txt).
veltrane_test(scan_unit KIND unit
    SOURCES unit/scan/scanreport_test.cpp unit/scan/bitcaptions_test.cpp unit/scan/scanrows_test.cpp
           unit/wire/numbertext_test.cpp unit/wire/linestate_test.cpp
    LIBS veltrane_scan)
