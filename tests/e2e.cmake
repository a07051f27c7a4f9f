# Whole-console tests: the real window on a real X server (a private Xvfb),
# the real serial control, and a peer on a pseudo-terminal, reached directly
# or through a real ser2net (rfc2217:// and tcp://). Each line's cases are a
# test of their own, so ctest -j runs the lines side by side; cases that are
# not run per line go with the direct ones.
set(VELTRANE_E2E_LINES
    direct "-*/rfc2217:*/tcp"
    rfc2217 "*/rfc2217"
    tcp "*/tcp")
veltrane_test(e2e_wire_test KIND x11 TIMEOUT 240 SOURCES e2e/wire_test.cpp e2e/consolewindow.h
    LIBS veltrane_ui SPLIT ${VELTRANE_E2E_LINES})
veltrane_test(e2e_session_test KIND x11 TIMEOUT 240 SOURCES e2e/session_test.cpp
    e2e/consolewindow.h LIBS veltrane_ui SPLIT ${VELTRANE_E2E_LINES})
veltrane_test(e2e_fault_test KIND window TIMEOUT 240 SOURCES e2e/fault_test.cpp
    e2e/consolewindow.h LIBS veltrane_ui SPLIT ${VELTRANE_E2E_LINES})
# The window on the chain a lab has: a board streaming behind an adapter with
# a latency timer, watched through a relay that shows what it sent.
veltrane_test(e2e_chain_test KIND x11 TIMEOUT 240 SOURCES e2e/chain_test.cpp
    e2e/consolewindow.h LIBS veltrane_ui SPLIT ${VELTRANE_E2E_LINES})

# Every scenario above once more with the registers' plot window open beside
# the console (tests/e2e/consolewindow.h opens it).
foreach(test wire:x11 session:x11 fault:window chain:x11)
    string(REPLACE ":" ";" parts ${test})
    list(GET parts 0 name)
    list(GET parts 1 kind)
    set(lines ${VELTRANE_E2E_LINES})
    while(lines)
        list(POP_FRONT lines suffix filter)
        veltrane_add_test(e2e_${name}_test.${suffix}.plots e2e_${name}_test ${kind} 240
            "--gtest_filter=${filter}")
        set_property(TEST e2e_${name}_test.${suffix}.plots APPEND PROPERTY
            ENVIRONMENT VELTRANE_TEST_PLOTS=open)
    endwhile()
endforeach()

# The registers over time on a real X server: records from the peer on the
# screen where their times and values put them, the key from every control.
veltrane_test(e2e_plots_test KIND x11 TIMEOUT 240 SOURCES e2e/plots_test.cpp e2e/consolewindow.h
    LIBS veltrane_ui SPLIT ${VELTRANE_E2E_LINES})

# The data panel's paging and scroll bar against a read-only text box while
# the simulated board streams its encoder lines.
veltrane_test(e2e_panel_test KIND x11 TIMEOUT 240 SOURCES e2e/panel_test.cpp e2e/consolewindow.h
    LIBS veltrane_ui)

# A session recorded from the window and replayed by the simulator into a
# fresh console doing the same clicks.
veltrane_test(e2e_replay_test KIND x11 TIMEOUT 240 SOURCES e2e/replay_test.cpp
    e2e/consolewindow.h LIBS veltrane_ui)
