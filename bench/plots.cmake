# Benchmarks of the registers over time; registered with veltrane_bench().
# A record into the history and the pixel columns, a span laid out again and
# painted, the paints a second while the board scans, and the console's
# resident memory with an hour of records kept.
veltrane_bench(plots_bench SOURCES plots/plots_bench.cpp LIBS veltrane_benchsupport)
