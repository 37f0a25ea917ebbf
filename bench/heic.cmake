tessaly_bench(bench_heic SOURCES bench_heic.cpp LIBS export)
