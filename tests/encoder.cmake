# Tests of the encoder area; registered with veltrane_test() (see CMakeLists.txt).

# The stream's pure heart: received text into (newest-first block, carry),
# and where the panel's lines end.
veltrane_test(encoder_unit KIND unit
    SOURCES unit/encoder/encoderstream_test.cpp
            unit/encoder/lineend_test.cpp
    LIBS veltrane_encoder)

# The data panel on the offscreen platform: exact text, the bound, the view,
# copying, and freeing replaced text in slices.
veltrane_test(encoder_window KIND window
    SOURCES window/encoder/datapanel_test.cpp
            window/encoder/documentdisposer_test.cpp
    LIBS veltrane_encoder)
target_include_directories(encoder_window PRIVATE unit/encoder)
