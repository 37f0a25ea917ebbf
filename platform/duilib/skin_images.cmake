# Skin images: tiling and colour keys (PNG files are outside input).
tessaly_test(duilib_skin_images_test SOURCES backend/skin_images_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
