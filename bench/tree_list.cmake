# The result views' tree lists filled with many rows, headless (Cairo into an image).
if(TARGET ui)
  tessaly_bench(bench_tree_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tree_list.cpp LIBS ui)
  target_compile_definitions(bench_tree_list PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
  add_dependencies(bench_tree_list skin_packages)
endif()
