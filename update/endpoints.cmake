# Server endpoint table and request signing.
tessaly_test(update_endpoints_test
  SOURCES server_urls_test.cpp request_signing_test.cpp endpoint_hooks_test.cpp
  LIBS update SANITIZE TSAN)
