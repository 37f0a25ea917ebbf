# The drop shadow of frameless windows: its model, its picture and its window on screen.
tessaly_test(duilib_wnd_shadow_test SOURCES core/wnd_shadow_test.cpp LIBS platform_duilib LABELS duilib SANITIZE)
tessaly_test(duilib_shadow_painter_test SOURCES backend/shadow_painter_test.cpp LIBS platform_duilib LABELS duilib)
