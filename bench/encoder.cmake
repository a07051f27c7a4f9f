# Benchmarks of the encoder area; registered with veltrane_bench().
