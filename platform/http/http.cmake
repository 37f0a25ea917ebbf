# The reply and address parsers read what servers send, and the peer check reads the
# addresses names resolve to: also in the sanitizer build.
tessaly_test(platform_http_test SOURCES http_message_test.cpp url_parts_test.cpp peer_address_test.cpp
             LIBS platform_http SANITIZE)
