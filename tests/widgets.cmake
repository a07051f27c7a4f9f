# Tests of the console's own widgets; registered with veltrane_test() (see CMakeLists.txt).

# The data panel's text without the widget: lines in front and dropped at
# the bottom, the exact text, places and the selection.
veltrane_test(widgets_unit KIND unit
    SOURCES unit/widgets/paneltext_test.cpp
    LIBS veltrane_widgets)

# On the offscreen platform: the data panel's exact text, bound, view and
# copying, what it shows against a plain text widget, its paging, scroll bar,
# keys and clicks against a read-only text box, what a screen reader learns
# of it; freeing replaced text in slices; the picture box as the screen shows
# it; the key filter; the strip charts of the registers over time.
veltrane_test(widgets_window KIND window
    SOURCES window/widgets/datapanel_test.cpp
            window/widgets/panelpaging_test.cpp
            window/widgets/panelaccessible_test.cpp
            window/widgets/paneltexts.h
            window/widgets/linedisposer_test.cpp
            window/widgets/drawable.h
            window/widgets/picturebox_test.cpp
            window/widgets/panelframe_test.cpp
            window/widgets/keypressfilter_test.cpp
            window/widgets/stripchart_test.cpp
    LIBS veltrane_widgets)
# The data panel's pixels and paging again in a real X window, whose picture
# Qt shares with the X server, as the bit panels' frames painted from their
# pictures must match a plain group box there, and the strip charts theirs.
veltrane_add_test(widgets_window.x11 widgets_window x11 120 "--gtest_filter=DataPanelTest.*:PagingTest.*:PanelFrame.*:StripChartTest.*")
