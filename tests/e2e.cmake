# Whole-console tests: the real window on a real X server (a private Xvfb),
# the real serial control, and a peer on a pseudo-terminal.
veltrane_test(e2e_wire_test KIND x11 TIMEOUT 240 SOURCES e2e/wire_test.cpp e2e/consolewindow.h LIBS veltrane_ui)
veltrane_test(e2e_session_test KIND x11 TIMEOUT 240 SOURCES e2e/session_test.cpp e2e/consolewindow.h LIBS veltrane_ui)
veltrane_test(e2e_fault_test KIND window TIMEOUT 240 SOURCES e2e/fault_test.cpp e2e/consolewindow.h LIBS veltrane_ui)
