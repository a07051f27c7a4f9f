# Tests of the console's own widgets; registered with veltrane_test() (see CMakeLists.txt).

# The data panel on the offscreen platform: exact text, the bound, the view,
# copying, and freeing replaced text in slices.
veltrane_test(widgets_window KIND window
    SOURCES window/widgets/datapanel_test.cpp
            window/widgets/documentdisposer_test.cpp
    LIBS veltrane_widgets)
target_include_directories(widgets_window PRIVATE unit/encoder)
