# The record pages of the main window against a GtkTreeView and Pango (run under xvfb-run).
if(TARGET app)
  tessaly_bench(bench_record_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_record_pages.cpp
                ${CMAKE_CURRENT_LIST_DIR}/gtk_list_peer.cpp LIBS app)
  target_compile_definitions(bench_record_pages PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
  add_dependencies(bench_record_pages skin_packages language_files)
endif()
