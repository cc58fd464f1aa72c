# The Windows console host (host/windows/): the program in the console
# through its key events and cells, or as a board's door on the caller's
# socket through the door host, as on Linux (cmake/host_door.cmake), and
# the program's version resource and manifest.
include(cmake/host_door.cmake)
file(GLOB WINDOWS_SOURCES CONFIGURE_DEPENDS host/windows/*.cpp)
add_library(quorvex_windows STATIC ${WINDOWS_SOURCES})
quorvex_layer_headers(quorvex_windows host/windows)
target_link_libraries(quorvex_windows PUBLIC quorvex_runtime quorvex_door)

# The version resource and the manifest, from the project's version.
enable_language(RC)
set(QUORVEX_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
string(REPLACE "." "," QUORVEX_RC_VERSION ${QUORVEX_FILE_VERSION})
set(QUORVEX_MANIFEST ${CMAKE_BINARY_DIR}/quorvex.manifest)
configure_file(host/windows/quorvex.manifest ${QUORVEX_MANIFEST} @ONLY)
configure_file(host/windows/quorvex.rc ${CMAKE_BINARY_DIR}/quorvex.rc @ONLY)
set(QUORVEX_HOST_PROGRAM_SOURCES ${CMAKE_BINARY_DIR}/quorvex.rc)
