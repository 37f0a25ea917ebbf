tessaly_test(foundation_utf_test SOURCES utf_test.cpp LIBS foundation SANITIZE)
