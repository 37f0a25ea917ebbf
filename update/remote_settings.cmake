# Remote settings of "cd.dat" and the program version.
tessaly_test(update_remote_settings_test SOURCES remote_settings_test.cpp LIBS update SANITIZE)
