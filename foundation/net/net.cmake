# Text fetches and form posts against the loopback test server.
tessaly_test(foundation_http_test SOURCES http_text_test.cpp http_post_test.cpp
  LIBS foundation_net foundation_testserver platform_ini)
# Downloads, plain and verified; eight at once also under ThreadSanitizer.
tessaly_test(foundation_http_download_test SOURCES url_downloader_test.cpp verified_download_test.cpp
  LIBS foundation_net foundation_testserver platform_ini TSAN)
# The parsers of server replies and signature files.
tessaly_test(foundation_http_parsers_test SOURCES net_parsers_test.cpp LIBS foundation_net SANITIZE)
# The usage-report client; its worker's hand-over and shutdown also under the sanitizers.
tessaly_test(foundation_report_client_test SOURCES report_client_test.cpp
  LIBS foundation_net foundation_testserver platform_ini OpenSSL::Crypto SANITIZE TSAN)
# Its helpers share names with the downloader test's: compiled apart from the test batches.
set_source_files_properties(verified_download_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
