# The Windows build (cross-built with cmake/mingw-w64.cmake): the console
# host in place of the terminal host, quorvex.exe with the static runtime,
# and the unit suite run under Wine. The layers above the host are the same
# libraries as on Linux.
file(GLOB WINDOWS_SOURCES CONFIGURE_DEPENDS host/windows*.cpp)
list(REMOVE_ITEM WINDOWS_SOURCES ${HOST_FILE_SOURCES})  # the file calls' own library
# The PC's character set is the same on every host.
add_library(quorvex_windows STATIC ${WINDOWS_SOURCES} ${CMAKE_SOURCE_DIR}/host/terminal_cp437.cpp)
quorvex_layer_headers(quorvex_windows host)
target_link_libraries(quorvex_windows PUBLIC quorvex_pc quorvex_host_files)
# Unicode forms of the Win32 calls; nothing of the rarely used parts.
target_compile_definitions(quorvex_host_files PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

add_executable(quorvex app/main.cpp)
target_link_libraries(quorvex PRIVATE quorvex_app quorvex_windows quorvex_headless)
target_compile_definitions(quorvex PRIVATE QUORVEX_VERSION="${PROJECT_VERSION}")
install(TARGETS quorvex RUNTIME DESTINATION .)

include(CTest)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  # The unit tests of the layers above the host, and the Windows host's own.
  # The tests that reach into POSIX (the terminal and its key decoder, mounts) stay on
  # Linux, and so do links, named pipes and owners of files.
  file(GLOB UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*.cpp tests/windows/*_test.cpp)
  list(FILTER UNIT_TESTS EXCLUDE REGEX "/tests/unit/(terminal_[a-z_]*|file_faults|fuzz_findings|message_file_kinds)_test\\.cpp$")
  add_executable(quorvex_tests ${UNIT_TESTS})
  target_include_directories(quorvex_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(quorvex_tests PRIVATE quorvex_app quorvex_headless quorvex_windows
                                              GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  # Each case is its own Wine run through the build's emulator (tools/wine-run).
  # Windows will not remove a folder that is a program's current directory; the console
  # tests run in a pseudo-terminal (tests/windows/console.cmake).
  gtest_discover_tests(quorvex_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS windows
                       TEST_FILTER "-InTempDirectory.RemovedCurrentDirectoryEndsWithPathNotFound:OnConsole.*")
  file(GLOB WINDOWS_TEST_FILES CONFIGURE_DEPENDS tests/windows/*.cmake)
  foreach(extra ${WINDOWS_TEST_FILES})
    include(${extra})
  endforeach()
endif()
