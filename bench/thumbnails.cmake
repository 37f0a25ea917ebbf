# The photo page's thumbnails against heif-thumbnailer (package heif-thumbnailer).
if(TARGET ui_mainframe)
  tessaly_bench(bench_thumbnails SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_thumbnails.cpp LIBS ui_mainframe)
  target_compile_definitions(bench_thumbnails PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}"
                             TESSALY_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata")
  add_dependencies(bench_thumbnails skin_packages language_files)
endif()
if(TARGET bench_thumbnails)
  # GCC 12 reports std::string concatenation inlined at -O3 as overlapping (its bug 105329).
  target_compile_options(bench_thumbnails PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
endif()
