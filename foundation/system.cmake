# System and shell helpers: processes, the desktop opener, the OS name, picture loading.
target_link_libraries(foundation PUBLIC platform_process platform_bitmap)
tessaly_test(foundation_system_test
             SOURCES os_version_test.cpp run_process_test.cpp image_loader_test.cpp
             LIBS foundation tessaly_opencv SANITIZE)
