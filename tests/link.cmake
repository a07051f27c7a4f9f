# Tests of the link area; registered with veltrane_test() (see CMakeLists.txt).
veltrane_test(link_unit KIND unit
    SOURCES unit/link/serialcontrol_test.cpp
            unit/link/linesettings_test.cpp
            unit/link/portmessages_test.cpp)
veltrane_test(link_netcomm_test KIND unit SOURCES unit/link/netcomm_test.cpp)
