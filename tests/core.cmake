# Tests of the console core; registered with veltrane_test() (see CMakeLists.txt).
# The core runs with the window in memory (support/fakeviews.h): no widget.
veltrane_test(core_unit KIND unit
    SOURCES unit/core/boardoperations_test.cpp
            unit/core/console_test.cpp
            unit/core/portselection_test.cpp
            unit/core/bitpanels_test.cpp
            unit/core/scanshown_test.cpp
    LIBS veltrane_core)
