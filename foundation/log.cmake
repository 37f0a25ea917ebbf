tessaly_test(foundation_log_test SOURCES log_test.cpp LIBS foundation)
