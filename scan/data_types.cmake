tessaly_test(scan_data_type_test SOURCES data_type_test.cpp LIBS scan)
# Reads the language files of the program folder, which only the normal build makes.
tessaly_test(scan_data_type_texts_test SOURCES data_type_texts_test.cpp LIBS scan)
if(TARGET scan_data_type_texts_test AND TARGET language_files)
  add_dependencies(scan_data_type_texts_test language_files)
endif()
