# The device libraries the device layer talks through, and the fake device of its tests.

pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
target_link_libraries(device PUBLIC platform_idevice)

set(fake_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/fakedevice)
tessaly_library(device_fakedevice
  SOURCES ${fake_dir}/plist_value.cpp ${fake_dir}/fake_stream.cpp
          ${fake_dir}/fake_device.cpp ${fake_dir}/fake_usbmuxd.cpp ${fake_dir}/fake_device_fixture.cpp
          ${fake_dir}/fake_device_link.cpp ${fake_dir}/fake_backup_service.cpp ${fake_dir}/idevicebackup2_run.cpp
          ${fake_dir}/fake_message_break.cpp
  DEPS foundation_testserver PkgConfig::IMOBILEDEVICE PkgConfig::OPENSSL Threads::Threads GTest::gtest
       platform_process)

tessaly_test(device_fake_device_test SOURCES tests/fakedevice/fake_device_test.cpp
             LIBS device_fakedevice SANITIZE)

# Debian's idevicebackup2 backs up the fake device (libimobiledevice-utils).
tessaly_test(device_fake_backup_test SOURCES tests/fakedevice/fake_backup_test.cpp LIBS device_fakedevice)
