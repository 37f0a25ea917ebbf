# The scan bridge and the scan library over a whole backup folder; needs the manifest
# reader and its parse runner.
if(TARGET backup_test_support AND TARGET ScanManager)
  tessaly_bench(bench_scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_scan.cpp
    LIBS scan backup_test_support)
  target_compile_definitions(bench_scan PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
  add_dependencies(bench_scan ScanManager platform_corefoundation platform_mobiledevice)
endif()
# A backup with an sms.db, WhatsApp and WeChat of N messages each and N/20 photos, for
# bench_scan at the sizes of a heavy phone.
tessaly_bench(make_chat_backup SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_chat_backup.cpp
  LIBS backup_test_support foundation)
