# Tree lists, the chat bubble and thumbnail row elements, their pictures.
tessaly_test(ui_tree_list_test SOURCES lists/tree_list_test.cpp LIBS ui LABELS ui)
tessaly_test(ui_sms_element_test SOURCES lists/sms_element_test.cpp LIBS ui LABELS ui)
tessaly_test(ui_thumb_element_test SOURCES lists/thumb_element_test.cpp LIBS ui LABELS ui)
