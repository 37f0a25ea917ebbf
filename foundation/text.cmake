# Text, time and file-name helpers.
tessaly_test(foundation_base64_test SOURCES base64_test.cpp LIBS foundation SANITIZE)
tessaly_test(foundation_text_search_test SOURCES text_search_test.cpp LIBS foundation SANITIZE)
tessaly_test(foundation_encoding_test SOURCES encoding_test.cpp LIBS foundation SANITIZE)
tessaly_test(foundation_time_version_test SOURCES time_version_test.cpp LIBS foundation SANITIZE)
tessaly_test(foundation_files_test SOURCES files_test.cpp LIBS foundation SANITIZE)
