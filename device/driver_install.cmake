# The device support install: recording installer scripts, a fake package check, a fake
# sysfs and the fake usbmuxd stand in for apt, dpkg, the USB bus and the daemon.
tessaly_test(device_driver_install_test SOURCES driver_install_test.cpp
             LIBS device device_fakedevice platform_winmsg_fake SANITIZE TSAN)
if(TARGET device_driver_install_test AND TARGET language_files)
  add_dependencies(device_driver_install_test language_files)
endif()
