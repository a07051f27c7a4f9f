# Tests of the ui area; registered with veltrane_test() (see CMakeLists.txt).
