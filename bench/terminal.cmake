# The terminal host's figures. Built with the benchmarks, never run by ctest:
#   cmake --build <dir> --target bench_terminal
# runs both: bytes per frame from the encoder, and idle CPU plus the bytes of
# a real run in an 80x25 tmux pane.
add_executable(terminal_bytes_bench bench/terminal_bytes.cpp)
target_link_libraries(terminal_bytes_bench PRIVATE quorvex_app quorvex_headless quorvex_terminal)
add_custom_target(bench_terminal
  COMMAND terminal_bytes_bench
  COMMAND bash ${CMAKE_SOURCE_DIR}/bench/terminal_idle.sh $<TARGET_FILE:quorvex> 10
  DEPENDS quorvex terminal_bytes_bench
  USES_TERMINAL)
