# The skin packages are built here: the UI library is what reads them.
add_subdirectory(${PROJECT_SOURCE_DIR}/skin ${CMAKE_BINARY_DIR}/skin)
