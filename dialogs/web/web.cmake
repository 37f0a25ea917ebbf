# On screen against the test's own 127.0.0.1 server.
tessaly_test(web_window_display_test SOURCES web_window_display_test.cpp
             LIBS dialogs_web foundation_testserver LABELS ui DISPLAY TIMEOUT 120)
if(TARGET web_window_display_test)
  add_dependencies(web_window_display_test skin_packages)
  if(TARGET language_files)
    add_dependencies(web_window_display_test language_files)
  endif()
endif()
# Headless: the window where the engine cannot make a view.
tessaly_test(web_window_headless_test SOURCES web_window_test.cpp LIBS dialogs_web LABELS ui)
if(TARGET web_window_headless_test)
  add_dependencies(web_window_headless_test skin_packages)
  if(TARGET language_files)
    add_dependencies(web_window_headless_test language_files)
  endif()
endif()
