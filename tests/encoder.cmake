# Tests of the encoder area; registered with veltrane_test() (see CMakeLists.txt).
