# The GTK display backend (backend/): windows on screen, Cairo painting, Pango text.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
target_link_libraries(platform_duilib PUBLIC PkgConfig::GTK3)
tessaly_test(duilib_gtk_window_test SOURCES backend/gtk_window_test.cpp LIBS platform_duilib LABELS duilib DISPLAY)
