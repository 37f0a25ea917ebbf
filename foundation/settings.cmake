# Settings, option and branding files, folders and UI language; the start-up declarations.
target_link_libraries(foundation PUBLIC platform_ini platform_registry platform_folders platform_winmsg)
if(NOT DEFINED PROJECT_VERSION_TWEAK OR PROJECT_VERSION_TWEAK STREQUAL "")
  set(_tessaly_version_tweak 0)
else()
  set(_tessaly_version_tweak ${PROJECT_VERSION_TWEAK})
endif()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/program_version.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  TESSALY_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} TESSALY_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  TESSALY_VERSION_PATCH=${PROJECT_VERSION_PATCH} TESSALY_VERSION_TWEAK=${_tessaly_version_tweak})
tessaly_test(foundation_settings_test
  SOURCES language_id_test.cpp app_settings_test.cpp foundation_startup_test.cpp device_connect_info_test.cpp
  LIBS foundation platform_winmsg_fake SANITIZE)
