# Benchmarks of the encoder area; registered with veltrane_bench().
# One encoder poll with a small and a full panel, a report replacing a small
# and a full panel, the slices that free the old text, and a full panel's memory.
veltrane_bench(encoder_bench SOURCES encoder/encoder_bench.cpp LIBS veltrane_widgets)
