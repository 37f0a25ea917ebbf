# Not in the sanitizer build: its run-time takes the fatal signals these tests make.
tessaly_test(platform_crash_test SOURCES fault_guard_test.cpp crash_report_test.cpp
             LIBS platform_crash Threads::Threads)
