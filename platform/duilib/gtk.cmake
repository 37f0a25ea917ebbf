# The GTK display backend (backend/): windows on screen, Cairo painting, Pango text.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
# Xlib for the windows the window manager does not manage (x11_frame_follower).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(platform_duilib PUBLIC PkgConfig::GTK3 PkgConfig::X11)
tessaly_test(duilib_gtk_window_test SOURCES backend/gtk_window_test.cpp LIBS platform_duilib LABELS duilib DISPLAY)
# A display test that cannot open the display fails where the run promised one, else skips.
tessaly_test(duilib_display_promise_test SOURCES backend/display_promise_test.cpp LIBS platform_duilib LABELS duilib
             DISPLAY)
