# Records on their way into the manifest reader's lists: their order key and filing facts.
tessaly_test(backup_manifest_record_test SOURCES manifest_record_test.cpp LIBS backup)
