# Tests of the sim area; registered with veltrane_test() (see CMakeLists.txt).

# The firmware heart: commands, registers, motion, frames, faults, pacing, the
# adapter's chunks, what the host's end takes or loses, options.
veltrane_test(sim_core_test KIND unit OWNMAIN
    SOURCES sim/sensor_test.cpp sim/board_test.cpp sim/wirepacer_test.cpp
            sim/usbadapter_test.cpp sim/delivery_test.cpp sim/options_test.cpp
    LIBS veltrane_boardsim_core)

# The real program over its pseudo-terminal, driven as an outside peer would.
veltrane_test(sim_board_e2e_test KIND unit OWNMAIN TIMEOUT 180
    SOURCES sim/board_e2e_test.cpp sim/bytes.h sim/boardprocess.h sim/boardprocess.cpp)
add_dependencies(sim_board_e2e_test veltrane-board)

# The helper that other tests start the simulator with.
veltrane_test(sim_boardsim_helper_test KIND unit
    SOURCES sim/boardsim_test.cpp)
add_dependencies(sim_boardsim_helper_test veltrane-board)

# The chain as hardware makes it: sessions of a board that outlives them,
# streams left on, an adapter's latency, a line that loses what is not read.
veltrane_test(sim_board_chain_test KIND unit OWNMAIN TIMEOUT 180
    SOURCES sim/board_chain_test.cpp sim/boardprocess.h sim/boardprocess.cpp)
add_dependencies(sim_board_chain_test veltrane-board)

# The same board served by a real ser2net, one client after another.
veltrane_test(sim_board_ser2net_test KIND unit TIMEOUT 120
    SOURCES sim/board_ser2net_test.cpp sim/boardprocess.h sim/boardprocess.cpp)
add_dependencies(sim_board_ser2net_test veltrane-board)

# The board of a recording: what it sends for what its client writes.
veltrane_test(sim_replay_test KIND unit OWNMAIN SOURCES sim/replay_test.cpp
    LIBS veltrane_boardsim_core)

# The real program with --replay, driven through its pseudo-terminal.
veltrane_test(sim_replay_e2e_test KIND unit OWNMAIN TIMEOUT 120
    SOURCES sim/replay_e2e_test.cpp sim/boardprocess.h sim/boardprocess.cpp)
add_dependencies(sim_replay_e2e_test veltrane-board)
