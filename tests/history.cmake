# Tests of the plots' pure heart; registered with veltrane_test() (see CMakeLists.txt).
# Tables of records and times: register pairs into 16 bits, signed counts, the
# history's bound, the pixel columns a span falls into and what a strip draws
# from them, the axes, the CSV.
veltrane_test(history_unit KIND unit
    SOURCES unit/history/registerseries_test.cpp
            unit/history/recordhistory_test.cpp
            unit/history/plotcolumns_test.cpp
            unit/history/plotaxis_test.cpp
            unit/history/historycsv_test.cpp
            unit/history/records.h
    LIBS veltrane_history)
