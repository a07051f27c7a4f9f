# Tests of the encoder area; registered with veltrane_test() (see CMakeLists.txt).

# The stream's pure heart: received text into (newest-first block, carry),
# and where the panel's lines end.
veltrane_test(encoder_unit KIND unit
    SOURCES unit/encoder/encoderstream_test.cpp
            unit/encoder/lineend_test.cpp
            unit/encoder/lineoutput_test.cpp
    LIBS veltrane_encoder)
