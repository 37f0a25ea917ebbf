# The voice converter against a bare loop of the SILK SDK's decoder and Debian's lame, and
# the writer of long voice notes to run it on.
tessaly_bench(bench_voice SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_voice.cpp LIBS export_voice silk_sdk)
tessaly_bench(make_long_silk SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_long_silk.cpp LIBS export_voice)
