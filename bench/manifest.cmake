# The manifest reader on a whole backup folder, and the writer of synthetic backups to run
# it on.
tessaly_bench(bench_manifest SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_manifest.cpp
  LIBS backup_test_support)
tessaly_bench(make_manifest_backup SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_manifest_backup.cpp
  LIBS backup_test_support)
if(TARGET bench_manifest)
  target_compile_definitions(bench_manifest PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
  add_dependencies(bench_manifest platform_corefoundation platform_mobiledevice)
endif()
