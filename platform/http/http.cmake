# The reply and address parsers read what servers send: also in the sanitizer build.
tessaly_test(platform_http_test SOURCES http_message_test.cpp url_parts_test.cpp LIBS platform_http SANITIZE)
