# Tests of the link area; registered with veltrane_test() (see CMakeLists.txt).
veltrane_test(link_serialcontrol_test KIND unit SOURCES unit/link/serialcontrol_test.cpp)
veltrane_test(link_linesettings_test KIND unit SOURCES unit/link/linesettings_test.cpp)
veltrane_test(link_netcomm_test KIND unit SOURCES unit/link/netcomm_test.cpp)
veltrane_test(link_portselection_test KIND window SOURCES window/link/portselection_test.cpp LIBS veltrane_ui)
veltrane_test(link_portmap_test KIND unit SOURCES unit/link/portmap_test.cpp)
veltrane_test(link_serialline_test KIND unit SOURCES unit/link/serialline_test.cpp)
veltrane_test(link_portmessages_test KIND unit SOURCES unit/link/portmessages_test.cpp)
