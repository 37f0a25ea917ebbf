# Project target helpers.
#
# tessaly_library(NAME [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...] [OWN_PCH])
#   One static library per folder. Without SOURCES, every *.cpp of the calling folder and
#   its subfolders that is not a test (*_test.cpp) becomes part of it. In the sanitizer
#   builds the library is built only when a test needs it. Its C++ sources use the
#   libraries' shared precompiled header, unless OWN_PCH: the folder sets its own (which
#   then lists the shared one's headers too).
#
# tessaly_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [SANITIZE] [TSAN] [DISPLAY] [TIMEOUT s])
#   GoogleTest sources, registered with CTest test by test. SANITIZE puts them into the
#   ASan/UBSan build too, TSAN into the ThreadSanitizer build; DISPLAY marks tests that need
#   an X display (run under xvfb-run). TIMEOUT sets CTest's limit per test (600 s): lower for
#   tests whose fault would be a hang, to end well before CI's own limit; higher for tables
#   that take long on a slow, busy machine and must not fail there. The tests of a folder with
#   the same labels and timeout are linked into one program, <folder>_tests[_<labels>][_<s>s],
#   in tests/; NAME stays a target for the settings of this test alone. A test whose fixture
#   shares its name with another's of the folder sets TESSALY_TEST_OWN_PROGRAM on NAME.
#
# tessaly_bench(NAME SOURCES ... [LIBS ...])
#   A bench program in build/bench/ (normal build only).

# An empty source in the build folder, for the targets that only host a precompiled header
# or hold settings.
function(tessaly_empty_source out name)
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Empty: its target only hosts a precompiled header or holds settings.\n")
  endif()
  set(${out} ${source} PARENT_SCOPE)
endfunction()

# The standard library's headers that most sources include: parsing them took most of the
# compile time of a typical library source (C++20's <algorithm>, <string>, <chrono> and the
# rest are some 90,000 lines), in every build. Compiled once per build, reused by every
# library, which therefore keeps the one set of compile options the project gives all.
set(TESSALY_LIBRARY_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstring>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <span> <string>
  <string_view> <thread> <unordered_map> <utility> <vector>)

function(tessaly_library_pch)
  if(TARGET tessaly_library_pch)
    return()
  endif()
  tessaly_empty_source(source tessaly_library_pch)
  add_library(tessaly_library_pch OBJECT EXCLUDE_FROM_ALL ${source})
  tessaly_warnings(tessaly_library_pch)
  # GTK's and GLib's flags bring -pthread (it defines _REENTRANT, which the header must
  # match) to most libraries: every library gets it.
  target_compile_options(tessaly_library_pch PRIVATE -pthread)
  target_precompile_headers(tessaly_library_pch PRIVATE ${TESSALY_LIBRARY_PCH_HEADERS})
endfunction()

function(tessaly_library name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER ARG_SOURCES EXCLUDE REGEX "_test\\.cpp$|/tests?/|_bench\\.cpp$")
  endif()
  if(TESSALY_SANITIZE OR TESSALY_TSAN)
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  tessaly_warnings(${name})
  target_compile_options(${name} PRIVATE -pthread)
  if(NOT ARG_OWN_PCH)
    tessaly_library_pch()
    target_precompile_headers(${name} REUSE_FROM tessaly_library_pch)
  endif()
endfunction()

# The test framework's headers are compiled once per build into a precompiled header that
# every test reuses; tests must therefore share one set of compile options and definitions
# (a test that differs still builds, through the plain headers).
function(tessaly_test_settings target)
  target_link_libraries(${target} PRIVATE GTest::gmock GTest::gtest_main)
  # Every test is threaded (GTK and the UI library bring -pthread anyway): one flag set for all.
  target_compile_options(${target} PRIVATE -pthread)
  target_link_options(${target} PRIVATE -pthread)
  target_compile_definitions(${target} PRIVATE
    TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSALY_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
    TESSALY_PROGRAM_DIR="${TESSALY_PROGRAM_DIR}")
  tessaly_warnings(${target})
  # Test code compiles without optimisation in every build (the libraries it tests keep
  # theirs): test sources are most of each build's compile time, -O0 takes a third less of
  # it than -O1, and the work of the tests is done in the libraries.
  target_compile_options(${target} PRIVATE -O0)
  # GCC 12 reports std::string concatenation inlined at -O3 as out of bounds (its bugs
  # 105329 and 105651), and more often through the precompiled header: off for tests only.
  target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
    -Wno-restrict)
endfunction()

function(tessaly_test_pch)
  if(TARGET tessaly_test_pch)
    return()
  endif()
  tessaly_empty_source(source tessaly_test_pch)
  add_executable(tessaly_test_pch EXCLUDE_FROM_ALL ${source})
  tessaly_test_settings(tessaly_test_pch)
  target_precompile_headers(tessaly_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory> <filesystem> <functional>)
endfunction()

function(tessaly_test name)
  cmake_parse_arguments(ARG "SANITIZE;TSAN;DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(TESSALY_SANITIZE AND NOT ARG_SANITIZE)
    return()
  endif()
  if(TESSALY_TSAN AND NOT ARG_TSAN)
    return()
  endif()
  set(labels ${ARG_LABELS})
  if(TESSALY_SANITIZE)
    list(APPEND labels sanitize)
  endif()
  if(TESSALY_TSAN)
    list(APPEND labels tsan)
  endif()
  if(ARG_DISPLAY)
    list(APPEND labels display)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # The test's name stays a target that takes the folder's later settings for this test
  # (target_compile_definitions, add_dependencies, target_link_libraries); it is never built.
  tessaly_empty_source(settings_source tessaly_test_settings)
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${settings_source})
  foreach(property COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_OPTIONS)
    set_property(TARGET ${name} PROPERTY ${property} "")
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # Tests of one folder that share labels and timeout go into one program.
  string(JOIN _ kind tests ${labels})
  if(NOT ARG_TIMEOUT EQUAL 600)
    string(APPEND kind _${ARG_TIMEOUT}s)
  endif()
  get_directory_property(kinds TESSALY_TEST_KINDS)
  if(NOT kinds)
    cmake_language(DEFER CALL tessaly_test_programs)
  endif()
  if(NOT kind IN_LIST kinds)
    set_property(DIRECTORY APPEND PROPERTY TESSALY_TEST_KINDS ${kind})
    set_property(DIRECTORY PROPERTY TESSALY_TEST_${kind}_LABELS "${labels}")
    set_property(DIRECTORY PROPERTY TESSALY_TEST_${kind}_TIMEOUT ${ARG_TIMEOUT})
  endif()
  set_property(DIRECTORY APPEND PROPERTY TESSALY_TEST_${kind}_NAMES ${name})
  set_property(TARGET ${name} PROPERTY TESSALY_TEST_SOURCES ${ARG_SOURCES})
endfunction()

# Called at the end of a folder that declared tests: one program per kind of test, its
# sources compiled in batches (the test framework's and the fixtures' headers are parsed
# once per batch rather than once per file). A test whose target has the property
# TESSALY_TEST_OWN_PROGRAM (its fixture shares a name with another test's of the folder,
# which GoogleTest refuses within one program) gets a program of its own.
function(tessaly_test_programs)
  tessaly_test_pch()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE / _ folder "${folder}")
  get_directory_property(kinds TESSALY_TEST_KINDS)
  foreach(kind ${kinds})
    get_directory_property(names TESSALY_TEST_${kind}_NAMES)
    get_directory_property(labels TESSALY_TEST_${kind}_LABELS)
    get_directory_property(timeout TESSALY_TEST_${kind}_TIMEOUT)
    set(shared)
    foreach(name ${names})
      get_target_property(own ${name} TESSALY_TEST_OWN_PROGRAM)
      if(own)
        tessaly_test_program(${folder}_${kind}_${name} "${name}" "${labels}" ${timeout})
      else()
        list(APPEND shared ${name})
      endif()
    endforeach()
    if(shared)
      tessaly_test_program(${folder}_${kind} "${shared}" "${labels}" ${timeout})
    endif()
  endforeach()
endfunction()

# One program of the tests NAMES: their sources, and the settings each test's own target took.
function(tessaly_test_program program names labels timeout)
  set(sources)
  foreach(name ${names})
    get_target_property(test_sources ${name} TESSALY_TEST_SOURCES)
    list(APPEND sources ${test_sources})
  endforeach()
  add_executable(${program} ${sources})
  # Other sources (a library's own, compiled into a test for a narrower build) keep a
  # translation unit of their own, as in their library.
  set(apart ${sources})
  list(FILTER apart EXCLUDE REGEX "_test\\.cpp$")
  if(apart)
    set_source_files_properties(${apart} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESSALY_TEST_DIR}
                        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 10)
  tessaly_test_settings(${program})
  target_precompile_headers(${program} REUSE_FROM tessaly_test_pch)
  foreach(name ${names})
    get_target_property(test_sources ${name} TESSALY_TEST_SOURCES)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      get_target_property(values ${name} ${property})
      if(values)
        set_property(SOURCE ${test_sources} APPEND PROPERTY ${property} ${values})
      endif()
    endforeach()
    foreach(property LINK_LIBRARIES LINK_OPTIONS MANUALLY_ADDED_DEPENDENCIES)
      get_target_property(values ${name} ${property})
      if(NOT values)
        continue()
      endif()
      if(property STREQUAL LINK_LIBRARIES)
        target_link_libraries(${program} PRIVATE ${values})
      elseif(property STREQUAL LINK_OPTIONS)
        target_link_options(${program} PRIVATE ${values})
      else()
        add_dependencies(${program} ${values})
      endif()
    endforeach()
  endforeach()
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout})
  if(labels)
    # Labels are set by a script included after the discovered tests: a list value does
    # not survive gtest_discover_tests' PROPERTIES forwarding.
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${program}_labels.cmake)
    file(WRITE ${label_script}
         "if(${program}_TESTS)\n  set_tests_properties(\${${program}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
  endif()
endfunction()

function(tessaly_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TESSALY_SANITIZE OR TESSALY_TSAN)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESSALY_BENCH_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  tessaly_warnings(${name})
endfunction()

# tessaly_include_topics()
#   Includes every *.cmake file of the calling folder, in name order. Each topic of a folder
#   keeps its own tests, bench programs and extra link dependencies there, so that topics
#   are added without touching the folder's CMakeLists.txt.
macro(tessaly_include_topics)
  file(GLOB _topic_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _topic_files)
  foreach(_topic ${_topic_files})
    include(${_topic})
  endforeach()
endmacro()
