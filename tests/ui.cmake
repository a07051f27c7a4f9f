# Tests of the window; registered with veltrane_test() (see CMakeLists.txt).
# The window over the in-memory line, and the frame picture and the track
# graph drawn into real picture boxes through the window's views.
veltrane_test(ui_window_test KIND window
    SOURCES window/ui/window_test.cpp
            window/ui/framepicture_test.cpp
            window/ui/trackgraph_test.cpp
            window/ui/savemenus_test.cpp
            window/ui/registerplots_test.cpp
            window/ui/windowmenus.h
            window/ui/scanview_test.cpp
            window/ui/views_test.cpp
    LIBS veltrane_ui)
# Continuous scanning again in a real X window, whose picture the X server
# holds: once records stop, it must show what the controls hold.
veltrane_add_test(ui_window_test.x11 ui_window_test x11 120 "--gtest_filter=ScanViewTest.*")

# Recording the window's session: its sign, its end, the box of a failed file.
veltrane_test(ui_sessionrecording_test KIND window
    SOURCES window/ui/sessionrecording_test.cpp
    LIBS veltrane_ui)
