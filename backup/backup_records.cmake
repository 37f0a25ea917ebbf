tessaly_test(backup_records_test SOURCES backup_records_test.cpp LIBS backup SANITIZE)
