# Tests of the core area; registered with veltrane_test() (see CMakeLists.txt).
