# The scan library "ScanManager.so": the scanners as a static library (which the unit
# tests link) and the run-time loaded module in the program folder, which the program
# enters only through its two C entry points.
foreach(package SQLITE3:sqlite3 ZLIB:zlib MINIZIP:minizip)
  string(REPLACE ":" ";" package ${package})
  list(GET package 0 prefix)
  list(GET package 1 module)
  if(NOT TARGET PkgConfig::${prefix})
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  endif()
endforeach()

file(GLOB scanner_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scanmanager/*.cpp)
list(FILTER scanner_sources EXCLUDE REGEX "_test\\.cpp$|/scan_exports\\.cpp$")
tessaly_library(scan_scanners SOURCES ${scanner_sources}
                DEPS foundation platform_binary platform_files platform_sqlite PkgConfig::SQLITE3 PkgConfig::ZLIB)

if(NOT TESSALY_SANITIZE AND NOT TESSALY_TSAN AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/scanmanager/scan_exports.cpp)
  add_library(ScanManager MODULE ${CMAKE_CURRENT_SOURCE_DIR}/scanmanager/scan_exports.cpp)
  set_target_properties(ScanManager PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${TESSALY_PROGRAM_DIR} CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(ScanManager PRIVATE scan_scanners)
  tessaly_warnings(ScanManager)
endif()

set(scanmanager_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/scanmanager)
tessaly_test(scan_binary_readers_test
  SOURCES ${scanmanager_test_dir}/typedstream_test.cpp ${scanmanager_test_dir}/note_body_test.cpp
  LIBS scan_scanners SANITIZE)
tessaly_test(scan_scanners_test
  SOURCES ${scanmanager_test_dir}/sms_scanner_test.cpp ${scanmanager_test_dir}/phone_data_scanners_test.cpp
  LIBS scan_scanners SANITIZE)
# Hostile backups through a whole scan: views in place of tables, links and FIFOs in place
# of databases, damaged files; each type said, nothing read from outside the backup.
tessaly_test(scan_hostile_backup_test
  SOURCES ${scanmanager_test_dir}/hostile_backup_test.cpp
  LIBS scan_scanners SANITIZE TIMEOUT 60)
tessaly_test(scan_fixture_databases_test
  SOURCES ${scanmanager_test_dir}/fixture_databases_test.cpp
  LIBS scan_scanners PkgConfig::MINIZIP SANITIZE)
# Loads the module from the program folder, which only the normal build makes.
tessaly_test(scan_library_test
  SOURCES ${scanmanager_test_dir}/scan_library_test.cpp
  LIBS scan_scanners platform_dynlib PkgConfig::MINIZIP)
if(TARGET scan_library_test AND TARGET ScanManager)
  add_dependencies(scan_library_test ScanManager)
endif()
