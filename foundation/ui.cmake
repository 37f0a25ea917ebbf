# The program's window base, its message box and web page openers, built on the UI library.
target_link_libraries(foundation PUBLIC platform_duilib platform_registry platform_sync)
tessaly_test(foundation_message_dlg_test SOURCES message_dlg_test.cpp LIBS foundation LABELS ui DISPLAY)
tessaly_test(foundation_window_base_test SOURCES window_base_test.cpp LIBS foundation LABELS ui SANITIZE)
tessaly_test(foundation_browse_for_folder_test SOURCES browse_for_folder_test.cpp LIBS foundation LABELS ui DISPLAY)
