# Tree lists, the chat bubble and thumbnail row elements, their pictures.
tessaly_test(ui_tree_list_test SOURCES lists/tree_list_test.cpp LIBS ui LABELS ui)
tessaly_test(ui_sms_element_test SOURCES lists/sms_element_test.cpp LIBS ui LABELS ui)
tessaly_test(ui_thumb_element_test SOURCES lists/thumb_element_test.cpp LIBS ui LABELS ui)
# Pictures of bubbles, thumbnail rows and tree lists in four languages (build/screens/).
tessaly_test(ui_list_screens_test SOURCES lists/list_screens_test.cpp LIBS ui LABELS ui DISPLAY)
if(TARGET ui_list_screens_test)
  target_compile_definitions(ui_list_screens_test PRIVATE TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
  add_dependencies(ui_list_screens_test skin_packages)
endif()
tessaly_test(ui_tool_tip_test SOURCES lists/tool_tip_test.cpp LIBS ui LABELS ui)
# Record rows lent their controls only in view, their values kept per row.
tessaly_test(ui_record_rows_test SOURCES lists/record_rows_test.cpp LIBS ui LABELS ui)
