tessaly_test(platform_bitmap_test SOURCES bitmap_test.cpp picture_header_test.cpp picture_decoder_test.cpp
             LIBS platform_bitmap tessaly_opencv SANITIZE)
