# Skin XML, packages and the UI thread's message loop.
pkg_check_modules(DUILIB_DEPS REQUIRED IMPORTED_TARGET pugixml minizip zlib)
target_link_libraries(platform_duilib PUBLIC PkgConfig::DUILIB_DEPS Threads::Threads)
tessaly_test(duilib_layout_test SOURCES controls/layout_test.cpp LIBS platform_duilib LABELS duilib)
# Also under ASan: rows removed from a list leave no pointer behind.
tessaly_test(duilib_list_test SOURCES controls/list_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
# Also under ASan: every clip a container pushes while painting is popped again.
tessaly_test(duilib_paint_clip_test SOURCES controls/paint_clip_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
# Also under ASan: removal during a control's own notification must not touch freed memory.
tessaly_test(duilib_notify_test SOURCES controls/notify_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
# Also under ASan: payloads of dropped messages and self-deleting windows.
tessaly_test(duilib_window_test SOURCES core/window_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
tessaly_test(duilib_threading_test SOURCES core/threading_test.cpp LIBS platform_duilib LABELS duilib TSAN)
tessaly_test(duilib_image_string_test SOURCES controls/image_string_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
tessaly_test(duilib_dialog_builder_test SOURCES core/dialog_builder_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
tessaly_test(duilib_extensions_test SOURCES core/extensions_test.cpp LIBS platform_duilib LABELS duilib)
# Also under ASan: a closed pop-up leaves no hook behind on its owner.
tessaly_test(duilib_popup_closer_test SOURCES core/popup_closer_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
tessaly_test(duilib_tooltip_placement_test SOURCES core/tooltip_placement_test.cpp LIBS platform_duilib LABELS duilib)
# The render engine of self-drawing controls: its seam and its Cairo drawing (image
# surfaces, no display), and the cursor the controls ask for.
tessaly_test(duilib_render_engine_test SOURCES backend/render_engine_test.cpp LIBS platform_duilib LABELS duilib)
# Its window layout shares its name with the window test's: compiled apart from the test batches.
set_source_files_properties(core/threading_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
