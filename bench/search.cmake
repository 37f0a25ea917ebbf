# The record search over SMS messages, timed against grep over the same texts.
tessaly_bench(bench_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_search.cpp LIBS scan_stores platform_winmsg_fake)
