tessaly_bench(bench_backup SOURCES bench_backup.cpp LIBS backup device_fakedevice)
