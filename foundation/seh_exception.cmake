target_link_libraries(foundation PUBLIC platform_crash)
# Not in the sanitizer build: its run-time takes the fatal signals the guard relies on.
tessaly_test(foundation_seh_exception_test SOURCES seh_exception_test.cpp LIBS foundation)
