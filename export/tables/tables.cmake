tessaly_test(export_table_writer_test SOURCES table_writer_test.cpp LIBS export_tables SANITIZE)
tessaly_test(export_simple_exporters_test SOURCES simple_exporters_test.cpp LIBS export_tables platform_duilib)
tessaly_test(export_wx_contacts_test SOURCES wx_contacts_export_test.cpp LIBS export_tables platform_duilib)
# Reads the CSV back with python3 and sqlite3 (scripts/setup installs both).
tessaly_test(export_csv_readback_test SOURCES csv_readback_test.cpp LIBS export_tables)
tessaly_test(export_names_test SOURCES export_names_test.cpp LIBS export_tables platform_duilib)
tessaly_test(export_disk_full_test SOURCES export_disk_full_test.cpp LIBS export_tables platform_duilib)
