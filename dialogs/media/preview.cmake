# The photo preview headless on the HEIC fixtures; its loader under ThreadSanitizer too.
tessaly_test(photo_preview_test SOURCES preview_window_test.cpp LIBS dialogs_media LABELS media ui TSAN TIMEOUT 120)
