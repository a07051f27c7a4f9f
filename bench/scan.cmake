# Benchmarks of the scan area; registered with veltrane_bench().
