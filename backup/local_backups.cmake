tessaly_test(backup_local_backup_list_test SOURCES local_backup_list_test.cpp
  LIBS backup PkgConfig::PLIST SANITIZE)
if(TARGET backup_local_backup_list_test)
  add_dependencies(backup_local_backup_list_test platform_corefoundation platform_mobiledevice)
endif()
