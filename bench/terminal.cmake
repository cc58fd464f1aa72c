# The terminal host's figures. Built with the benchmarks, never run by ctest:
#   cmake --build <dir> --target bench_terminal
# runs all three: bytes per frame from the encoder, idle CPU plus the bytes
# of a real run in an 80x25 tmux pane, and the door's title and main screen
# at 80x25 and 80x24 through a 9600 bit/s loopback line.
add_executable(terminal_bytes_bench bench/terminal_bytes.cpp)
target_link_libraries(terminal_bytes_bench PRIVATE quorvex_app quorvex_headless quorvex_terminal)
add_custom_target(bench_terminal
  COMMAND terminal_bytes_bench
  COMMAND bash ${CMAKE_SOURCE_DIR}/bench/terminal_idle.sh $<TARGET_FILE:quorvex> 10
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/door_link.py $<TARGET_FILE:quorvex> 9600
  DEPENDS quorvex terminal_bytes_bench
  USES_TERMINAL)
