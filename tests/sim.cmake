# Tests of the sim area; registered with veltrane_test() (see CMakeLists.txt).
