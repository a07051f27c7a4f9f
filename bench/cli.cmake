# Benchmarks of veltrane-cli; registered with veltrane_bench().
#
# The real program against the paced simulator: records per second of
# `scan --follow`, and the time from start to the first value of `read 0`.
veltrane_bench(cli_bench SOURCES cli/cli_bench.cpp LIBS veltrane_benchsupport)
target_compile_definitions(cli_bench PRIVATE VELTRANE_CLI_EXE="$<TARGET_FILE:veltrane-cli>")
add_dependencies(cli_bench veltrane-cli)
