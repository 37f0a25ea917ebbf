# The update manager's checks against the loopback server, with a patch library built here.
tessaly_test(update_manager_test SOURCES update_manager_test.cpp
  LIBS update foundation_testserver platform_winmsg_fake)
if(TARGET update_manager_test)
  # The library stays out of the program folder: only the test serves and loads it.
  add_library(update_test_patch MODULE EXCLUDE_FROM_ALL tests/test_patch.cpp)
  set_target_properties(update_test_patch PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TESSALY_TEST_DIR})
  tessaly_warnings(update_test_patch)
  add_dependencies(update_manager_test update_test_patch)
  target_compile_definitions(update_manager_test PRIVATE TEST_PATCH_PATH="$<TARGET_FILE:update_test_patch>")
endif()
# Reading tagged values of version pages: outside input, also in the sanitizer build.
tessaly_test(update_manager_tagged_value_test SOURCES tagged_value_test.cpp LIBS update SANITIZE)
