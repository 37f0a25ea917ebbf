# HEIC converter: FFmpeg decodes the HEVC items, OpenCV assembles and turns the picture, the
# bitmap library's JPEG encoder writes it.
pkg_check_modules(HEIC_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
target_link_libraries(export PUBLIC PkgConfig::HEIC_FFMPEG tessaly_opencv platform_bitmap Threads::Threads)

pkg_check_modules(HEIC_REFERENCE REQUIRED IMPORTED_TARGET libheif)
# libexif: the standard reader that judges the EXIF blocks the converter writes.
pkg_check_modules(EXIF_REFERENCE REQUIRED IMPORTED_TARGET libexif)
tessaly_test(export_heic2jpeg_test SOURCES heic2jpeg_test.cpp exif_reduction_test.cpp
             LIBS export PkgConfig::HEIC_REFERENCE PkgConfig::EXIF_REFERENCE SANITIZE)
tessaly_test(export_heic2jpeg_threads_test SOURCES heic2jpeg_threads_test.cpp LIBS export TSAN)
# The generator of the small HEIC photos of the metadata tests (testdata/README.md, heic/):
# a build tool, run by hand when those files are made again.
if(NOT TESSALY_SANITIZE AND NOT TESSALY_TSAN)
  add_executable(make_heic_fixtures tests/make_heic_fixtures.cpp)
  target_include_directories(make_heic_fixtures PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(make_heic_fixtures PRIVATE PkgConfig::HEIC_REFERENCE tessaly_opencv)
  tessaly_warnings(make_heic_fixtures)
endif()
# Its helpers share names with the conversion test's: compiled apart from the test batches.
set_source_files_properties(heic2jpeg_threads_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
