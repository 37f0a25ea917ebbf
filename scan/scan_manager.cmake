# The scan bridge, over a stand-in library that plays a script.
if(NOT TESSALY_SANITIZE)
  add_library(fake_scan_library MODULE EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/tests/fake_scan_library.cpp)
  set_target_properties(fake_scan_library PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${TESSALY_TEST_DIR} CXX_VISIBILITY_PRESET hidden)
  target_include_directories(fake_scan_library PRIVATE ${PROJECT_SOURCE_DIR})
  tessaly_warnings(fake_scan_library)
endif()
tessaly_test(scan_manager_test SOURCES scan_manager_test.cpp
             LIBS scan platform_winmsg_fake foundation TSAN)
if(TARGET scan_manager_test)
  add_dependencies(scan_manager_test fake_scan_library)
  target_compile_definitions(scan_manager_test PRIVATE
    FAKE_SCAN_LIBRARY_PATH="$<TARGET_FILE:fake_scan_library>")
endif()
