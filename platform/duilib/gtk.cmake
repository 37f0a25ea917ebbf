# The GTK display backend (backend/): windows on screen, Cairo painting, Pango text.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
# Xlib for the windows the window manager does not manage (x11_frame_follower), and the X
# input extension's focus events while a pop-up holds the grab (x11_focus_watch).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi)
target_link_libraries(platform_duilib PUBLIC PkgConfig::GTK3 PkgConfig::X11)
tessaly_test(duilib_gtk_window_test SOURCES backend/gtk_window_test.cpp LIBS platform_duilib LABELS duilib DISPLAY)
# Menus and drop-down lists closed by real input (XTest) on a screen of the test's own, with
# and without a window manager. Includes Xlib: compiled apart from the test batches.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
tessaly_test(duilib_popup_grab_test SOURCES backend/popup_grab_test.cpp
             LIBS platform_duilib platform_process PkgConfig::XTST LABELS duilib DISPLAY)
set_source_files_properties(backend/popup_grab_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The keyboard of a window under a modal box goes to the box, by real input under openbox on
# a screen of the test's own. Includes Xlib: compiled apart from the test batches.
tessaly_test(duilib_modal_focus_test SOURCES backend/modal_focus_test.cpp
             LIBS platform_duilib platform_process PkgConfig::XTST LABELS duilib DISPLAY)
set_source_files_properties(backend/modal_focus_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# A display test that cannot open the display fails where the run promised one, else skips.
tessaly_test(duilib_display_promise_test SOURCES backend/display_promise_test.cpp LIBS platform_duilib LABELS duilib
             DISPLAY)
