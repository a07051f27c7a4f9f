# Tests of the link area; registered with veltrane_test() (see CMakeLists.txt).
