# Tests of the imaging area; registered with veltrane_test() (see CMakeLists.txt).
