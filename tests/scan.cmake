# Tests of the scan area; registered with veltrane_test() (see CMakeLists.txt).
veltrane_test(scan_unit KIND unit
    SOURCES unit/scan/scanreport_test.cpp unit/scan/bitcaptions_test.cpp
    LIBS veltrane_scan)
veltrane_test(scan_window KIND window
    SOURCES window/scan/bitpanels_test.cpp
    LIBS veltrane_scan)
