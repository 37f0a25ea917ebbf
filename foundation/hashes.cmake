tessaly_test(foundation_hashes_test SOURCES md5_test.cpp sha1_test.cpp aes128_test.cpp
             LIBS foundation SANITIZE)
