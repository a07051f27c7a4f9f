# Tests of the scan area and the board's vocabulary; registered with
# veltrane_test() (see CMakeLists.txt).
veltrane_test(scan_unit KIND unit
    SOURCES unit/scan/scanreport_test.cpp unit/scan/bitcaptions_test.cpp unit/scan/scanrows_test.cpp
           unit/wire/numbertext_test.cpp unit/wire/linestate_test.cpp
    LIBS veltrane_scan)
# The recording of a session: its lines written and read back, cut files
# and broken ones, and a session read as requests and what came for each.
veltrane_test(wire_capture_test KIND unit OWNMAIN
    SOURCES unit/wire/capture_test.cpp unit/wire/exchange_test.cpp
    LIBS veltrane_wire)
