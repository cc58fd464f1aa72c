# End-to-end: QUORVEX as a board's door on 127.0.0.1, reached by a telnet
# client that renders what it receives on a code page 437 ANSI-BBS screen
# model (python3-pyte), and in a pseudo-terminal with TERM=pc3; the keys as
# clients send them: 7Fh, keys whose bytes come apart, the SCO forms. The
# time limit is tested on the runtime's clock, in milliseconds
# (DoorTimeLimit in tests/unit/terminal_door_test.cpp).
foreach(case screens_and_files rows_24 negotiates_nothing stdio_socket carrier_loss
             bad_drop_file pty_pc3 backspace_7f_xterm backspace_7f_type_refused
             backspace_7f_type_never_said delete_7f_syncterm backspace_7f_pty_pc3
             typed_during_the_first_wait keys_split_40ms
             keys_split_100ms sco_keys_scoansi sco_keys_option)
  add_test(NAME e2e_door_${case}
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/door.py $<TARGET_FILE:quorvex> ${case})
  set_tests_properties(e2e_door_${case} PROPERTIES TIMEOUT 150 LABELS e2e)
endforeach()
