# The result panels and their builder callbacks.
tessaly_test(ui_result_panels_test SOURCES panels/result_panels_test.cpp LIBS ui LABELS ui)
# The panel texts are read from the language files of the program folder.
if(TARGET ui_result_panels_test AND TARGET language_files)
  add_dependencies(ui_result_panels_test language_files)
endif()
