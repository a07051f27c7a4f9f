# Benchmarks of the imaging area; registered with veltrane_bench().
