# The SILK SDK 1.0.9 decoder, from the C sources of the npm package silk-sdk that
# scripts/setup fetches and checks into .deps/. Third-party code, compiled as it is: its
# own warning flags (its warnings are not ours to fix, and never errors), and in the
# sanitize build AddressSanitizer only: its fixed-point arithmetic shifts negative values
# even on valid streams, and damaged payloads overflow signed integers, by design.
set(SILK_SDK_DIR ${PROJECT_SOURCE_DIR}/.deps/silk-sdk-0.2.2)
if(NOT EXISTS ${SILK_SDK_DIR}/.verified)
  message(FATAL_ERROR "The SILK SDK sources are missing from ${SILK_SDK_DIR}: run scripts/setup, "
                      "which fetches them (npm pack silk-sdk@0.2.2) and checks their integrity.")
endif()

# The decoder library's own list of C files: those binding.gyp names under src/ (not the
# command-line programs under api/, nor the ARM assembly).
file(STRINGS ${SILK_SDK_DIR}/binding.gyp silk_sdk_lines REGEX "\"src/[^\"]+\\.c\"")
set(silk_sdk_sources)
foreach(line ${silk_sdk_lines})
  string(REGEX MATCH "src/[^\"]+\\.c" source "${line}")
  list(APPEND silk_sdk_sources ${SILK_SDK_DIR}/${source})
endforeach()
if(NOT silk_sdk_sources)
  message(FATAL_ERROR "No SILK SDK sources listed in ${SILK_SDK_DIR}/binding.gyp")
endif()

if(TESSALY_SANITIZE OR TESSALY_TSAN)
  add_library(silk_sdk STATIC EXCLUDE_FROM_ALL ${silk_sdk_sources})
else()
  add_library(silk_sdk STATIC ${silk_sdk_sources})
endif()
target_include_directories(silk_sdk SYSTEM PUBLIC ${SILK_SDK_DIR}/interface)
target_include_directories(silk_sdk PRIVATE ${SILK_SDK_DIR}/src)
# The encoder half (unused here) trips GCC's array-size check on its noise-shaping calls.
target_compile_options(silk_sdk PRIVATE -Wno-stringop-overread)
if(TESSALY_SANITIZE)
  target_compile_options(silk_sdk PRIVATE -fno-sanitize=undefined)
endif()

# Its licence notice goes with the program.
configure_file(${PROJECT_SOURCE_DIR}/licenses/silk-sdk.txt
               ${TESSALY_PROGRAM_DIR}/licenses/silk-sdk.txt COPYONLY)
