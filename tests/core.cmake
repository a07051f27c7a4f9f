# Tests of the core area; registered with veltrane_test() (see CMakeLists.txt).
veltrane_test(core_boardoperations_test KIND unit SOURCES unit/core/boardoperations_test.cpp LIBS veltrane_core)
veltrane_test(core_console_test KIND window SOURCES window/core/console_test.cpp LIBS veltrane_ui)
