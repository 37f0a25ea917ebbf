tessaly_test(backup_paths_test SOURCES backup_paths_test.cpp LIBS backup SANITIZE)
