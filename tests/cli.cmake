# Tests of veltrane-cli; registered with veltrane_test() (see CMakeLists.txt).

# The command line, standard output and the port texts, without a board.
veltrane_test(cli_unit KIND unit
    SOURCES cli/arguments_test.cpp
    LIBS veltrane_cli)

# The real program as a script runs it, against a scripted peer on a
# pseudo-terminal and against the simulated board.
veltrane_test(cli_program_test KIND unit TIMEOUT 240
    SOURCES cli/program_test.cpp
    LIBS veltrane_boardsim_core)
target_compile_definitions(cli_program_test PRIVATE VELTRANE_CLI_EXE="$<TARGET_FILE:veltrane-cli>")
add_dependencies(cli_program_test veltrane-cli)

# The program on the chain a lab has: a board left streaming behind an
# adapter with a latency timer, directly and through ser2net, and a host
# that stalls. One ctest test per line and request, so that they run side
# by side.
veltrane_test(cli_chain_test KIND unit TIMEOUT 300
    SOURCES cli/chain_test.cpp
    LIBS veltrane_imaging
    SPLIT direct.read "Lines/LeftStreaming.ARegisterRead*/direct"
          direct.scan "Lines/LeftStreaming.AScanIs*/direct"
          direct.frame "Lines/LeftStreaming.AFrameIs*/direct:Lines/StoppedAndContinued.*/direct"
          rfc2217.read "Lines/LeftStreaming.ARegisterRead*/rfc2217"
          rfc2217.scan "Lines/LeftStreaming.AScanIs*/rfc2217"
          rfc2217.frame "Lines/LeftStreaming.AFrameIs*/rfc2217"
          tcp "*/tcp" host "StalledHost.*:FollowedScan.*")
target_compile_definitions(cli_chain_test PRIVATE VELTRANE_CLI_EXE="$<TARGET_FILE:veltrane-cli>")
add_dependencies(cli_chain_test veltrane-cli)

# A replay's comparison of a board's answers with a recording's.
veltrane_test(cli_replaycheck_test KIND unit OWNMAIN
    SOURCES cli/replaycheck_test.cpp
    LIBS veltrane_cli)
veltrane_test(cli_replayrun_test KIND unit TIMEOUT 180
    SOURCES cli/replayrun_test.cpp
    LIBS veltrane_cli)

# Recording with the real program and playing it back: --record, the
# simulator as the board of the recording, and replay.
veltrane_test(cli_record_test KIND unit TIMEOUT 180
    SOURCES cli/record_test.cpp sim/boardprocess.h sim/boardprocess.cpp
    LIBS veltrane_wire)
target_compile_definitions(cli_record_test PRIVATE VELTRANE_CLI_EXE="$<TARGET_FILE:veltrane-cli>")
add_dependencies(cli_record_test veltrane-cli)
