# The WeChat chat page: opening a chat of 200,000 messages and going to its last page, against
# the same bubble work done directly with Pango and GdkPixbuf.
if(TARGET ui_mainframe)
  tessaly_bench(bench_chat_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_chat_pages.cpp LIBS ui_mainframe)
  target_compile_definitions(bench_chat_pages PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
  add_dependencies(bench_chat_pages skin_packages language_files)
endif()
