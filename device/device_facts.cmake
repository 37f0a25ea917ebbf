tessaly_test(device_facts_test SOURCES device_facts_test.cpp LIBS device device_fakedevice SANITIZE)
# Its cases and printers share names with the fake device's and driver tests': compiled apart from the test batches.
set_source_files_properties(device_facts_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
