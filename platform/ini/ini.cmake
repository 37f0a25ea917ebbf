tessaly_test(platform_ini_test SOURCES ini_document_test.cpp ini_file_test.cpp LIBS platform_ini SANITIZE TSAN)
