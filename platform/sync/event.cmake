tessaly_test(platform_sync_event_test SOURCES event_test.cpp LIBS platform_sync TSAN)
