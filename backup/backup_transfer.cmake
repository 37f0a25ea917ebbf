tessaly_test(backup_paths_test SOURCES backup_paths_test.cpp LIBS backup SANITIZE)
tessaly_test(backup_transfer_test SOURCES backup_transfer_test.cpp LIBS backup device_fakedevice SANITIZE)
tessaly_test(backup_status_test SOURCES backup_status_test.cpp LIBS backup SANITIZE)
