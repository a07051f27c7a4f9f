# Tests of the scan area; registered with veltrane_test() (see CMakeLists.txt).
