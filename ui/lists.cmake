# Tree lists, the chat bubble and thumbnail row elements, their pictures.
tessaly_test(ui_tree_list_test SOURCES lists/tree_list_test.cpp LIBS ui LABELS ui)
