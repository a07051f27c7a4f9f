# Benchmarks of the whole console: the real window and its handlers.
#
# The time to handle one frame, one scan record and one encoder poll, timed
# around the data event (or the poll's tick) with an in-memory serial line.
veltrane_bench(dispatch_bench SOURCES console/dispatch_bench.cpp LIBS veltrane_benchsupport)
# Streams against the paced simulator over a pseudo-terminal through the
# real serial port: records, frames and lines sent against handled, the
# backlog, resident memory. Also the soak run's program.
veltrane_bench(stream_bench SOURCES console/stream_bench.cpp LIBS veltrane_benchsupport)
# The real executable from start to a window shown on an X server.
veltrane_bench(startup_bench SOURCES console/startup_bench.cpp LIBS veltrane_benchsupport)
# Back-to-back scanning through ser2net on loopback (rfc2217:// and tcp://)
# next to a pseudo-terminal, with the real serial control and no window:
# records delivered per second and records lost.
veltrane_bench(remote_bench SOURCES console/remote_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/ser2netserver.h
    ${PROJECT_SOURCE_DIR}/tests/support/ser2netserver.cpp
    LIBS veltrane_benchsupport)
# How long a stream goes on after its stop, and the longest silence inside
# its tail, directly and through ser2net, with and without an adapter's
# latency timer: what the quiet time after a stop must cover.
veltrane_bench(quiet_bench SOURCES console/quiet_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/ser2netserver.h
    ${PROJECT_SOURCE_DIR}/tests/support/ser2netserver.cpp
    LIBS veltrane_benchsupport)
# What recording a session costs: continuous scanning at the wire's speed,
# details and graph shown, the console's CPU without and with a recording,
# in pairs one after the other.
veltrane_bench(record_bench SOURCES console/record_bench.cpp table/table.h table/table.cpp
    LIBS veltrane_benchsupport)
