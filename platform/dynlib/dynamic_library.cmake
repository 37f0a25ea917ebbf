tessaly_test(platform_dynlib_test SOURCES dynamic_library_test.cpp LIBS platform_dynlib)
if(TARGET platform_dynlib_test)
  # The module stays out of the program folder: only the test loads it.
  add_library(dynlib_sample_module MODULE EXCLUDE_FROM_ALL tests/sample_module.cpp)
  set_target_properties(dynlib_sample_module PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${TESSALY_TEST_DIR} CXX_VISIBILITY_PRESET hidden)
  tessaly_warnings(dynlib_sample_module)
  add_dependencies(platform_dynlib_test dynlib_sample_module)
  target_compile_definitions(platform_dynlib_test PRIVATE
    SAMPLE_MODULE_PATH="$<TARGET_FILE:dynlib_sample_module>")
endif()
