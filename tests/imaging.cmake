# Tests of the imaging area; registered with veltrane_test() (see CMakeLists.txt).

# The pure parts: canvas layout and copy, frame mapping, track arithmetic,
# caption pattern, divisor text and key codes.
veltrane_test(imaging_unit KIND unit
    SOURCES
        unit/imaging/canvas_test.cpp
        unit/imaging/frameload_test.cpp
        unit/imaging/trackmath_test.cpp
        unit/imaging/keypresscode_test.cpp
    LIBS veltrane_imaging)

# The picture boxes as the screen shows them, the frame picture, the track
# graph with its label and scale box, and the key filter.
veltrane_test(imaging_window KIND window
    SOURCES
        window/imaging/drawable.h
        window/imaging/picturebox_test.cpp
        window/imaging/framepicture_test.cpp
        window/imaging/trackgraph_test.cpp
        window/imaging/keypressfilter_test.cpp
    LIBS veltrane_imaging)

# Both share the failure printers of unit/imaging/printers.h.
target_include_directories(imaging_unit PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/unit/imaging)
target_include_directories(imaging_window PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/unit/imaging)
