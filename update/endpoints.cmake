# Server endpoint table, URL escaping and request signing.
tessaly_test(update_endpoints_test SOURCES url_escape_test.cpp LIBS update SANITIZE)
