# HEIC converter: FFmpeg decodes the HEVC items, OpenCV assembles and writes the JPEG.
pkg_check_modules(HEIC_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
# Debian's split OpenCV packages (core, imgproc, imgcodecs) ship no pkg-config file.
find_path(HEIC_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(module core imgproc imgcodecs)
  find_library(HEIC_OPENCV_${module} opencv_${module} REQUIRED)
  list(APPEND heic_opencv_libraries ${HEIC_OPENCV_${module}})
endforeach()
target_include_directories(export SYSTEM PUBLIC ${HEIC_OPENCV_INCLUDE_DIR})
target_link_libraries(export PUBLIC PkgConfig::HEIC_FFMPEG ${heic_opencv_libraries} Threads::Threads)

pkg_check_modules(HEIC_REFERENCE REQUIRED IMPORTED_TARGET libheif)
tessaly_test(export_heic2jpeg_test SOURCES heic2jpeg_test.cpp
             LIBS export PkgConfig::HEIC_REFERENCE SANITIZE)
tessaly_test(export_heic2jpeg_threads_test SOURCES heic2jpeg_threads_test.cpp LIBS export TSAN)
