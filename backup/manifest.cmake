# The manifest reader: Manifest.mbdb and Manifest.db, the backup file lists, WeChat accounts
# and WhatsApp databases. Its tests build backups the way iOS writes them.
if(NOT TARGET PkgConfig::SQLITE3)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET GLOBAL sqlite3)
endif()
if(NOT TARGET PkgConfig::PLIST)
  pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET GLOBAL libplist-2.0)
endif()
if(NOT TARGET OpenSSL::Crypto)
  find_package(OpenSSL REQUIRED)
endif()
target_link_libraries(backup PUBLIC PkgConfig::SQLITE3 platform_winmsg update)

# Backup builders and the parse runner, shared by the tests and the bench.
tessaly_library(backup_test_support
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/backup_builder.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/tests/parse_run.cpp
  DEPS backup platform_winmsg_fake PkgConfig::PLIST PkgConfig::SQLITE3 OpenSSL::Crypto)

set(manifest_tests
  backup_file_names_test
  mbdb_reader_test
  manifest_file_blob_test
  wechat_account_files_test
  wechat_accounts_test)
foreach(test ${manifest_tests})
  tessaly_test(backup_${test} SOURCES ${test}.cpp LIBS backup_test_support SANITIZE)
endforeach()
# The parse thread and its decoding threads also run under ThreadSanitizer.
tessaly_test(backup_mbdb_file_parser_test SOURCES mbdb_file_parser_test.cpp
  LIBS backup_test_support SANITIZE TSAN)
foreach(test ${manifest_tests} mbdb_file_parser_test)
  if(TARGET backup_${test})
    add_dependencies(backup_${test} platform_corefoundation platform_mobiledevice)
  endif()
endforeach()
