# Tests of the console's own widgets; registered with veltrane_test() (see CMakeLists.txt).

# On the offscreen platform: the data panel's exact text, bound, view and
# copying, freeing replaced text in slices, rows put together from copies of
# glyphs; the picture box as the screen shows it; the key filter; the strip
# charts of the registers over time.
veltrane_test(widgets_window KIND window
    SOURCES window/widgets/datapanel_test.cpp
            window/widgets/glyphcells_test.cpp
            window/widgets/linedisposer_test.cpp
            window/widgets/drawable.h
            window/widgets/picturebox_test.cpp
            window/widgets/panelframe_test.cpp
            window/widgets/keypressfilter_test.cpp
            window/widgets/stripchart_test.cpp
    LIBS veltrane_widgets)
# The data panel's pixels again in a real X window, whose picture Qt
# shares with the X server: the rows it puts together from copies of glyphs
# must match Qt's there too, as the bit panels' frames painted from their
# pictures must match a plain group box, and the strip charts theirs.
veltrane_add_test(widgets_window.x11 widgets_window x11 120 "--gtest_filter=DataPanelTest.*:GlyphCells.*:PanelFrame.*:StripChartTest.*")
