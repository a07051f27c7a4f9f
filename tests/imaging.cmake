# Tests of the imaging area; registered with veltrane_test() (see CMakeLists.txt).

# The pure parts: canvas layout and copy, frame mapping, track arithmetic,
# caption pattern and divisor text.
veltrane_test(imaging_unit KIND unit
    SOURCES
        unit/imaging/canvas_test.cpp
        unit/imaging/frameload_test.cpp
        unit/imaging/trackmath_test.cpp
        unit/imaging/frameexport_test.cpp
    LIBS veltrane_imaging)
