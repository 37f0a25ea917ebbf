# The exporters over synthetic messages, timed against sqlite3 -csv writing the same messages.
tessaly_bench(bench_export SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_export.cpp ${CMAKE_CURRENT_LIST_DIR}/export_sms_case.cpp
              ${CMAKE_CURRENT_LIST_DIR}/export_chat_cases.cpp ${CMAKE_CURRENT_LIST_DIR}/export_media_case.cpp
              LIBS export_tables export_chats export_media platform_winmsg_fake PkgConfig::SQLITE3)
if(TARGET bench_export)
  target_compile_definitions(bench_export PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
  add_dependencies(bench_export language_files)
endif()
