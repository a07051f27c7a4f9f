# The side-by-side comparison with another program that shows a board's text
# (scripts/bench-peers, `make bench-peers`): the pseudo-terminal that plays
# the board. Plain POSIX, no Qt.
add_executable(line-feeder peers/linefeeder.cpp)
set_target_properties(line-feeder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
veltrane_warnings(line-feeder)
