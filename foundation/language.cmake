# Language texts: compound-file reader and writer over libgsf, section streams, lookups,
# file-size text.
pkg_check_modules(GSF REQUIRED IMPORTED_TARGET libgsf-1)
target_link_libraries(foundation PUBLIC PkgConfig::GSF)

tessaly_test(foundation_language_text_test SOURCES language_text_test.cpp LIBS foundation SANITIZE)
tessaly_test(foundation_file_size_text_test SOURCES file_size_text_test.cpp LIBS foundation SANITIZE)
tessaly_test(foundation_utf16_test SOURCES utf16_test.cpp LIBS foundation SANITIZE)
tessaly_test(foundation_message_keys_test SOURCES message_keys_test.cpp LIBS foundation)
