# Benchmarks of the core area; registered with veltrane_bench().
