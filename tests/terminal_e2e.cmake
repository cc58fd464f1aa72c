# End-to-end: what the terminal shows, and how it is taken and given back.
if(COMMAND quorvex_e2e_test)
  quorvex_e2e_test(exit_wipe exit_wipe.sh $<TARGET_FILE:quorvex> ignored)
  quorvex_e2e_test(exit_wipe_linux exit_wipe.sh $<TARGET_FILE:quorvex> linux)
  quorvex_e2e_test(exit_wipe_no_smcup exit_wipe.sh $<TARGET_FILE:quorvex> no-smcup)
  quorvex_e2e_test(term_dumb unusable_term.sh $<TARGET_FILE:quorvex> dumb "which TERM=dumb cannot")
  quorvex_e2e_test(term_unknown unusable_term.sh $<TARGET_FILE:quorvex> no-such-terminal
                   "no entry for TERM=no-such-terminal")
  quorvex_e2e_test(term_unset unusable_term.sh $<TARGET_FILE:quorvex> unset "TERM is not set")
  quorvex_e2e_test(title_f10 title.sh $<TARGET_FILE:quorvex> F10)
  quorvex_e2e_test(title_sigterm title.sh $<TARGET_FILE:quorvex> TERM 143)
  # A window of exactly 24 rows, as most terminals open and tmux leaves.
  quorvex_e2e_test(message_flow_80x24 message_flow.sh $<TARGET_FILE:quorvex>)
  set_tests_properties(e2e_message_flow_80x24 PROPERTIES ENVIRONMENT E2E_ROWS=24)
  quorvex_e2e_test(report_80x24 report_24_rows.sh $<TARGET_FILE:quorvex>)
  # A window larger than the screen.
  quorvex_e2e_test(big_window big_window.sh $<TARGET_FILE:quorvex>)
endif()

# A terminal that stops reading, then SIGTERM (no tmux: a pseudo-terminal
# that the test reads itself, and then does not).
add_executable(quorvex_stalled_terminal tests/e2e/stalled_terminal.cpp)
add_test(NAME e2e_stalled_terminal COMMAND quorvex_stalled_terminal $<TARGET_FILE:quorvex>)
set_tests_properties(e2e_stalled_terminal PROPERTIES TIMEOUT 120 LABELS e2e)
if(COMMAND quorvex_e2e_test)
  quorvex_e2e_test(latin1_frames latin1_frames.sh $<TARGET_FILE:quorvex>)
  set_tests_properties(e2e_latin1_frames PROPERTIES SKIP_RETURN_CODE 77)
endif()
if(COMMAND quorvex_e2e_test)
  # Esc then a digit inside the terminal multiplexers that hold a lone Esc:
  # GNU screen until the next key, tmux for its escape-time.
  quorvex_e2e_test(gnu_screen gnu_screen.sh $<TARGET_FILE:quorvex>)
  quorvex_e2e_test(tmux_escape_time tmux_escape_time.sh $<TARGET_FILE:quorvex>)
endif()
