# F4 with the largest number of users: the real binary on the terminal host in
# a pseudo-terminal against a baseline of plain system calls, side by side on
# a RAM-backed directory and on disk. Built with the benchmarks, never run by
# ctest: `cmake --build <dir> --target bench_message_files`.
add_executable(message_files_baseline bench/message_files_baseline.cpp)
add_executable(message_files_bench bench/message_files_bench.cpp)
find_library(QUORVEX_UTIL_LIBRARY util)
if(QUORVEX_UTIL_LIBRARY)
  target_link_libraries(message_files_bench PRIVATE ${QUORVEX_UTIL_LIBRARY})
endif()
add_custom_target(bench_message_files
  COMMAND message_files_bench $<TARGET_FILE:quorvex> $<TARGET_FILE:message_files_baseline>
  DEPENDS quorvex message_files_baseline message_files_bench
  USES_TERMINAL)
