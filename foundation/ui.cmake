# The program's window base, its message box and web page openers, built on the UI library.
target_link_libraries(foundation PUBLIC platform_duilib platform_registry platform_sync)
