# Tests of the window; registered with veltrane_test() (see CMakeLists.txt).
veltrane_test(ui_window_test KIND window SOURCES window/ui/window_test.cpp LIBS veltrane_ui)
