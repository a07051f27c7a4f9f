# Tests of the sim area; registered with veltrane_test() (see CMakeLists.txt).

# The firmware heart: commands, registers, motion, frames, faults, pacing, options.
veltrane_test(sim_core_test KIND unit OWNMAIN
    SOURCES sim/sensor_test.cpp sim/board_test.cpp sim/wirepacer_test.cpp sim/options_test.cpp
    LIBS veltrane_boardsim_core)

# The real program over its pseudo-terminal, driven as an outside peer would.
veltrane_test(sim_board_e2e_test KIND unit OWNMAIN TIMEOUT 180
    SOURCES sim/board_e2e_test.cpp sim/boardprocess.h sim/boardprocess.cpp)
add_dependencies(sim_board_e2e_test veltrane-board)

# The helper that other tests start the simulator with.
veltrane_test(sim_boardsim_helper_test KIND unit
    SOURCES sim/boardsim_test.cpp)
add_dependencies(sim_boardsim_helper_test veltrane-board)

# The board of a recording: what it sends for what its client writes.
veltrane_test(sim_replay_test KIND unit OWNMAIN SOURCES sim/replay_test.cpp
    LIBS veltrane_boardsim_core)
