# F4 with the largest number of users and a 15-line message: the real binary
# on the terminal host in a pseudo-terminal against a baseline of only the
# system calls the same guarantees need, for new files, appending and
# over-writing, side by side on a RAM-backed directory and on ext4. Built
# with the benchmarks, never run by ctest:
#   cmake --build <dir> --target bench_message_files
add_executable(message_files_baseline bench/message_files_baseline.cpp)
target_include_directories(message_files_baseline PRIVATE ${CMAKE_SOURCE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(message_files_baseline PRIVATE Threads::Threads)
# The io_uring way of flushing, for the comparison, where liburing is there.
find_path(QUORVEX_LIBURING_INCLUDE liburing.h)
find_library(QUORVEX_LIBURING_LIBRARY uring)
if(QUORVEX_LIBURING_INCLUDE AND QUORVEX_LIBURING_LIBRARY)
  target_compile_definitions(message_files_baseline PRIVATE QUORVEX_HAVE_LIBURING)
  target_link_libraries(message_files_baseline PRIVATE ${QUORVEX_LIBURING_LIBRARY})
endif()
add_executable(message_files_bench bench/message_files_bench.cpp)
target_include_directories(message_files_bench PRIVATE ${CMAKE_SOURCE_DIR})
find_library(QUORVEX_UTIL_LIBRARY util)
if(QUORVEX_UTIL_LIBRARY)
  target_link_libraries(message_files_bench PRIVATE ${QUORVEX_UTIL_LIBRARY})
endif()
add_custom_target(bench_message_files
  COMMAND message_files_bench $<TARGET_FILE:quorvex> $<TARGET_FILE:message_files_baseline>
  DEPENDS quorvex message_files_baseline message_files_bench
  USES_TERMINAL)
