# End-to-end tests: the real binary in an 80x25 tmux pane (tests/e2e/).
find_program(QUORVEX_TMUX tmux)
if(NOT QUORVEX_TMUX)
  message(WARNING "tmux not found: the end-to-end tests will fail (tools/deps installs it)")
endif()

add_executable(quorvex_key_probe tests/e2e/key_probe.cpp)
target_link_libraries(quorvex_key_probe PRIVATE quorvex_screen quorvex_terminal)

set(QUORVEX_E2E ${CMAKE_SOURCE_DIR}/tests/e2e)

# quorvex_e2e_test(NAME script args...): one case, run with bash.
function(quorvex_e2e_test name script)
  add_test(NAME e2e_${name} COMMAND bash ${QUORVEX_E2E}/${script} ${ARGN})
  set_tests_properties(e2e_${name} PROPERTIES TIMEOUT 90 LABELS e2e)
endfunction()

quorvex_e2e_test(start_f10 start_and_quit.sh $<TARGET_FILE:quorvex> F10)
quorvex_e2e_test(start_ctrl_f10 start_and_quit.sh $<TARGET_FILE:quorvex> C-F10)
quorvex_e2e_test(start_esc_0 start_and_quit.sh $<TARGET_FILE:quorvex> Escape 0)
quorvex_e2e_test(keys_tmux keys.sh $<TARGET_FILE:quorvex_key_probe>)
quorvex_e2e_test(keys_screen keys.sh $<TARGET_FILE:quorvex_key_probe>)
set_tests_properties(e2e_keys_screen PROPERTIES ENVIRONMENT E2E_TERM=screen)
quorvex_e2e_test(not_a_terminal not_a_terminal.sh $<TARGET_FILE:quorvex>)
quorvex_e2e_test(sighup signal_exit.sh $<TARGET_FILE:quorvex> HUP 129)
quorvex_e2e_test(sigterm signal_exit.sh $<TARGET_FILE:quorvex> TERM 143)
quorvex_e2e_test(sigint signal_exit.sh $<TARGET_FILE:quorvex> INT 130)
quorvex_e2e_test(sigquit signal_exit.sh $<TARGET_FILE:quorvex> QUIT 131)
quorvex_e2e_test(crash_signal signal_exit.sh $<TARGET_FILE:quorvex> SEGV 139)
quorvex_e2e_test(hangup hangup.sh $<TARGET_FILE:quorvex>)
quorvex_e2e_test(break_report break_report.sh $<TARGET_FILE:quorvex>)
quorvex_e2e_test(resize resize.sh $<TARGET_FILE:quorvex>)
quorvex_e2e_test(term_during_write term_during_write.sh $<TARGET_FILE:quorvex>)
