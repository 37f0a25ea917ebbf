# The pictures the tests decode are written by tests/encoded_pictures.h (PNG through zlib).
pkg_check_modules(TEST_PICTURES_ZLIB REQUIRED IMPORTED_TARGET GLOBAL zlib)
add_library(platform_bitmap_test_pictures INTERFACE)
target_link_libraries(platform_bitmap_test_pictures INTERFACE platform_bitmap tessaly_opencv PkgConfig::TEST_PICTURES_ZLIB)

tessaly_test(platform_bitmap_test
             SOURCES bitmap_test.cpp picture_header_test.cpp picture_decoder_test.cpp bmp_decoder_test.cpp
                     jpeg_encoder_test.cpp
             LIBS platform_bitmap_test_pictures PkgConfig::PICTURE_CODECS SANITIZE)
