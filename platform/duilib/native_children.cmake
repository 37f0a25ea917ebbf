# Native widgets on screen: hosted widgets, the native entry's look (its text direction by
# the Unicode bidi types) and the shadow window (whose input shape the test reads from the
# X server).
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
target_link_libraries(platform_duilib PUBLIC PkgConfig::FRIBIDI)
pkg_check_modules(XSHAPE REQUIRED IMPORTED_TARGET x11 xext)
tessaly_test(duilib_native_children_test SOURCES backend/native_children_test.cpp
             LIBS platform_duilib PkgConfig::XSHAPE LABELS duilib DISPLAY)
# Includes Xlib, whose macros (Success, Status) would reach the files after it in a batch:
# compiled apart from the test batches.
set_source_files_properties(backend/native_children_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
