# tessaly_apple_module(TARGET OUTPUT_NAME SOURCES ... [OUTPUT_DIRECTORY dir] [HIDE symbol])
#   One of the Apple-library stand-ins as a shared library loaded at run time: named
#   "<OUTPUT_NAME>.so" in the program folder (or OUTPUT_DIRECTORY), exporting only the
#   functions its header declares. HIDE leaves one export out (loader tests use that).
if(NOT TARGET PkgConfig::PLIST)
  pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET GLOBAL libplist-2.0)
endif()

function(tessaly_apple_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY;HIDE" "SOURCES;LIBS" ${ARGN})
  if(TESSALY_SANITIZE OR TESSALY_TSAN)
    add_library(${target} MODULE EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_library(${target} MODULE ${ARG_SOURCES})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so"
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE platform_plist ${ARG_LIBS})
  # Code of the project's static libraries stays inside the module.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT TESSALY_SANITIZE AND NOT TESSALY_TSAN)
    # Every symbol resolved at link time: a missing one is a build error, not a load error.
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  if(ARG_HIDE)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(WRITE ${script} "{ local: ${ARG_HIDE}; };\n")
    target_link_options(${target} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  tessaly_warnings(${target})
endfunction()

# Sources of the two stand-ins, for their own targets and for variants built by tests.
file(GLOB TESSALY_COREFOUNDATION_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER TESSALY_COREFOUNDATION_SOURCES EXCLUDE REGEX "_test\\.cpp$")
file(GLOB TESSALY_MOBILEDEVICE_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_LIST_DIR}/../mobiledevice/*.cpp)
list(FILTER TESSALY_MOBILEDEVICE_SOURCES EXCLUDE REGEX "_test\\.cpp$")
# Device values come back as property-list objects (platform/plist, linked into both
# stand-ins), which the program releases through the CoreFoundation stand-in.
# Notifications and sessions run over libimobiledevice.
set(TESSALY_MOBILEDEVICE_LIBS platform_idevice)
