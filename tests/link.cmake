# Tests of the link area; registered with veltrane_test() (see CMakeLists.txt).
veltrane_test(link_unit KIND unit
    SOURCES unit/link/serialcontrol_test.cpp
            unit/link/linesettings_test.cpp
            unit/link/portmessages_test.cpp)
veltrane_test(link_netcomm_test KIND unit SOURCES unit/link/netcomm_test.cpp)
veltrane_test(link_rfc2217codec_test KIND unit SOURCES unit/link/rfc2217codec_test.cpp)
veltrane_test(link_remoteaddress_test KIND unit SOURCES unit/link/remoteaddress_test.cpp)
# Remote ports against a scripted server on loopback, then against a real
# ser2net serving pseudo-terminals and the simulator.
veltrane_test(link_remoteline_test KIND unit SOURCES unit/link/remoteline_test.cpp)
veltrane_test(link_ser2net_test KIND unit TIMEOUT 180 SOURCES unit/link/ser2net_test.cpp)
veltrane_test(link_portmap_test KIND unit SOURCES unit/link/portmap_test.cpp)
veltrane_test(link_serialline_test KIND unit SOURCES unit/link/serialline_test.cpp)
# Its own process: the signals' handlers stay for the life of one.
veltrane_test(link_terminationsignals_test KIND unit SOURCES unit/link/terminationsignals_test.cpp)
# Recording a session through the control's tap, over the in-memory line and
# a pseudo-terminal.
veltrane_test(link_sessionrecorder_test KIND unit SOURCES unit/link/sessionrecorder_test.cpp)
