# The Windows build (cross-built with cmake/mingw-w64.cmake): the Win32
# native calls' settings, quorvex.exe with the static runtime on the console
# host (cmake/host_windows.cmake), and the unit suite run under Wine. The
# layers above the host are the same libraries as on Linux.

# Unicode forms of the Win32 calls; nothing of the rarely used parts.
target_compile_definitions(quorvex_native PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(quorvex_native PUBLIC shell32)  # the wide command line

# A release carries no debug sections.
target_link_options(quorvex PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
install(TARGETS quorvex RUNTIME DESTINATION .)

include(CTest)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  # The unit tests of the layers above the host, and the Windows host's own.
  # The tests that reach into POSIX (the terminal and its key decoder, mounts, a live
  # board's locks and access lists) stay on Linux, and so do links, named pipes and
  # owners of files.
  file(GLOB UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*.cpp tests/windows/*_test.cpp)
  list(FILTER UNIT_TESTS EXCLUDE REGEX "/tests/unit/(terminal_[a-z_]*|file_faults|fuzz_findings|message_file_kinds|shared_files)_test\\.cpp$")
  add_executable(quorvex_tests ${UNIT_TESTS})
  target_include_directories(quorvex_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(quorvex_tests PRIVATE quorvex_app quorvex_headless quorvex_windows
                                              GTest::gtest GTest::gtest_main)
  include(GoogleTest)
  # Each case is its own Wine run through the build's emulator (tools/wine-run).
  # Windows will not remove a folder that is a program's current directory; the console
  # tests run in a pseudo-terminal (tests/windows/console.cmake).
  gtest_discover_tests(quorvex_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS windows
                       TEST_FILTER "-InTempDirectory.RemovedCurrentDirectoryEndsWithPathNotFound:OnConsole.*:RuntimeOnConsole.*")
  # A board that runs quorvex.exe as its door on a socket (tests/windows/door.cmake).
  add_executable(door_board tests/windows/door_board.cpp)
  target_link_libraries(door_board PRIVATE ws2_32)
  target_link_options(door_board PRIVATE -municode)
  file(GLOB WINDOWS_TEST_FILES CONFIGURE_DEPENDS tests/windows/*.cmake)
  foreach(extra ${WINDOWS_TEST_FILES})
    include(${extra})
  endforeach()
endif()

# What flushing each message file costs, built with the benchmarks and never
# run by ctest: cmake --build build-windows --target bench_windows_flush
option(QUORVEX_BENCH "Build the benchmarks" ON)
if(QUORVEX_BENCH)
  add_executable(windows_file_flush bench/windows_file_flush.cpp)
  target_link_libraries(windows_file_flush PRIVATE quorvex_native)
  add_custom_target(bench_windows_flush
    COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-run $<TARGET_FILE:windows_file_flush> 500 7
    DEPENDS windows_file_flush
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    USES_TERMINAL)
endif()
