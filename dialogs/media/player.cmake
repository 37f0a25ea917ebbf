# The file player on clips the test makes (H.264/AAC ".MOV", WebM, WAV, AMR), played into
# fakesink and appsink: no sound card or display needed.
pkg_check_modules(GST_APP REQUIRED IMPORTED_TARGET gstreamer-app-1.0)
tessaly_test(media_player_gst_test SOURCES mem_player_test.cpp LIBS dialogs_media PkgConfig::GST_APP
             LABELS media TIMEOUT 240)
# The player window headless with a file player double; its preparation thread and the
# voice player under ThreadSanitizer too.
tessaly_test(media_player_window_test SOURCES media_player_wnd_test.cpp LIBS dialogs_media LABELS media ui TSAN
             TIMEOUT 120)
# A movie without its decoder through the real file player (fake sinks), and the decoder
# installer that "btnGetDecode" starts, as a double.
tessaly_test(media_player_decoder_test SOURCES media_player_decoder_test.cpp LIBS dialogs_media LABELS media ui
             TIMEOUT 120)
if(TARGET media_player_decoder_test)
  add_dependencies(media_player_decoder_test skin_packages)
endif()
