# The result pages' lists (template rows, chat bubbles, thumbnail rows) filled with many rows
# against a GtkTreeView, and the tree lists of the result views; both headless (Cairo into
# an image), the peer in a window (run under xvfb-run).
if(TARGET ui)
  tessaly_bench(bench_result_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_result_list.cpp
                ${CMAKE_CURRENT_LIST_DIR}/gtk_list_peer.cpp LIBS ui)
  tessaly_bench(bench_tree_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tree_list.cpp LIBS ui)
  foreach(bench bench_result_list bench_tree_list)
    target_compile_definitions(${bench} PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
    add_dependencies(${bench} skin_packages)
  endforeach()
endif()
