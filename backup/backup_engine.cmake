tessaly_test(backup_engine_test SOURCES backup_engine_test.cpp LIBS backup device_fakedevice SANITIZE)
tessaly_test(backup_engine_parse_test SOURCES backup_engine_parse_test.cpp
             LIBS backup_test_support device_fakedevice)
