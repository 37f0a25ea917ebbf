# Skin images: tiling and colour keys (PNG files are outside input).
tessaly_test(duilib_skin_images_test SOURCES backend/skin_images_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
# Its canvas helper shares its name with the render engine test's: compiled apart from the
# test batches.
set_source_files_properties(backend/skin_images_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
