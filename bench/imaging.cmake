# Benchmarks of the imaging area; registered with veltrane_bench().
# The frame path and the track part of a scan (the core drawing into real
# picture boxes through the window's views), with the blit and its
# alternatives for the fourth byte, and the paint that follows.
veltrane_bench(imaging_bench SOURCES imaging/imaging_bench.cpp LIBS veltrane_ui)
