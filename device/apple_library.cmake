# The Apple-library loader and the property-list layer, tested against the real stand-ins
# of the program folder and against variants that each lack one entry point.
include(${PROJECT_SOURCE_DIR}/platform/corefoundation/apple_module.cmake)

set(apple_variants_dir ${TESSALY_TEST_DIR}/apple-variants)
tessaly_apple_module(apple_variant_md_full OUTPUT_NAME iTunesMobileDevice
  OUTPUT_DIRECTORY ${apple_variants_dir}/no-cfshow OBJECTS ${TESSALY_MOBILEDEVICE_OBJECTS}
  LIBS platform_idevice)
tessaly_apple_module(apple_variant_cf_no_cfshow OUTPUT_NAME CoreFoundation
  OUTPUT_DIRECTORY ${apple_variants_dir}/no-cfshow OBJECTS ${TESSALY_COREFOUNDATION_OBJECTS}
  HIDE CFShow)
tessaly_apple_module(apple_variant_md_no_copyvalue OUTPUT_NAME iTunesMobileDevice
  OUTPUT_DIRECTORY ${apple_variants_dir}/no-copyvalue OBJECTS ${TESSALY_MOBILEDEVICE_OBJECTS}
  LIBS platform_idevice HIDE AMDeviceCopyValue)
tessaly_apple_module(apple_variant_cf_full OUTPUT_NAME CoreFoundation
  OUTPUT_DIRECTORY ${apple_variants_dir}/no-copyvalue OBJECTS ${TESSALY_COREFOUNDATION_OBJECTS})

tessaly_test(device_apple_library_test SOURCES apple_library_test.cpp LIBS device)
if(TARGET device_apple_library_test)
  target_compile_definitions(device_apple_library_test PRIVATE
    TESSALY_APPLE_VARIANTS_DIR="${apple_variants_dir}")
  add_dependencies(device_apple_library_test platform_corefoundation platform_mobiledevice
    apple_variant_md_full apple_variant_cf_no_cfshow apple_variant_md_no_copyvalue
    apple_variant_cf_full)
endif()

tessaly_test(device_property_list_test SOURCES property_list_test.cpp
  LIBS device PkgConfig::PLIST SANITIZE)
tessaly_test(device_binary_property_list_test SOURCES binary_property_list_test.cpp
  LIBS device SANITIZE)
foreach(test device_property_list_test device_binary_property_list_test)
  if(TARGET ${test})
    add_dependencies(${test} platform_corefoundation platform_mobiledevice)
  endif()
endforeach()
# Its helpers share names with the binary property list test's: compiled apart from the test batches.
set_source_files_properties(property_list_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
