tessaly_test(platform_drives_test SOURCES mount_table_test.cpp logical_drives_test.cpp
             seek_penalty_test.cpp LIBS platform_drives SANITIZE)
