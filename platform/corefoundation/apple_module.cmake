# tessaly_apple_module(TARGET OUTPUT_NAME OBJECTS ... [LIBS ...] [OUTPUT_DIRECTORY dir] [HIDE symbol])
#   One of the Apple-library stand-ins as a shared library loaded at run time: named
#   "<OUTPUT_NAME>.so" in the program folder (or OUTPUT_DIRECTORY), exporting only the
#   functions its header declares. Its code comes from the object libraries below, each
#   compiled once however many modules use it. HIDE leaves one export out (loader tests use
#   that).
function(tessaly_apple_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY;HIDE" "OBJECTS;LIBS" ${ARGN})
  set(objects)
  foreach(library ${ARG_OBJECTS})
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  if(TESSALY_SANITIZE OR TESSALY_TSAN)
    add_library(${target} MODULE EXCLUDE_FROM_ALL ${objects})
  else()
    add_library(${target} MODULE ${objects})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so"
    OUTPUT_NAME ${ARG_OUTPUT_NAME} LINKER_LANGUAGE CXX)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  target_link_libraries(${target} PRIVATE platform_plist ${ARG_LIBS})
  # Code of the project's static libraries stays inside the module.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  # Once loaded it stays for the process, closed or not: the device watch's threads run in
  # the device stand-in (and call into the CoreFoundation one) until the process ends, and
  # a library closed at exit would take their code away while they run.
  target_link_options(${target} PRIVATE -Wl,-z,nodelete)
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
endfunction()

# tessaly_apple_objects(TARGET SOURCES ... [LIBS ...])
#   The compiled code of a stand-in, built for a shared library with hidden symbols.
function(tessaly_apple_objects target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TESSALY_SANITIZE OR TESSALY_TSAN)
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_library(${target} OBJECT ${ARG_SOURCES})
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE platform_plist ${ARG_LIBS})
  tessaly_warnings(${target})
endfunction()

if(NOT TARGET tessaly_corefoundation_objects)
  set(_cf_dir ${CMAKE_CURRENT_LIST_DIR})
  file(GLOB _cf_sources CONFIGURE_DEPENDS ${_cf_dir}/*.cpp)
  list(FILTER _cf_sources EXCLUDE REGEX "_test\\.cpp$")
  tessaly_apple_objects(tessaly_corefoundation_objects SOURCES ${_cf_sources})
  file(GLOB _md_sources CONFIGURE_DEPENDS ${_cf_dir}/../mobiledevice/*.cpp)
  list(FILTER _md_sources EXCLUDE REGEX "_test\\.cpp$")
  tessaly_apple_objects(tessaly_mobiledevice_objects SOURCES ${_md_sources} LIBS platform_idevice)
endif()
# What each stand-in is made of, for its own target and for the variants built by tests.
# Device values come back as property-list objects (platform/plist, linked into both
# stand-ins), which the program releases through the CoreFoundation stand-in.
set(TESSALY_COREFOUNDATION_OBJECTS tessaly_corefoundation_objects)
set(TESSALY_MOBILEDEVICE_OBJECTS tessaly_mobiledevice_objects)
