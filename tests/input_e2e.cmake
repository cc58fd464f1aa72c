# End-to-end: what a user types ahead, pastes, clicks, and types in a
# locale other than UTF-8.
if(COMMAND quorvex_e2e_test)
  quorvex_e2e_test(typed_ahead typed_ahead.sh $<TARGET_FILE:quorvex>)
  quorvex_e2e_test(paste paste.sh $<TARGET_FILE:quorvex>)
  quorvex_e2e_test(paste_waits paste_waits.sh $<TARGET_FILE:quorvex>)
  quorvex_e2e_test(keys_while_small keys_while_small.sh $<TARGET_FILE:quorvex>)
  quorvex_e2e_test(mouse mouse.sh $<TARGET_FILE:quorvex>)
  # The same clicks where the terminal shows 24 rows, and in a bigger one.
  quorvex_e2e_test(mouse_80x24 mouse.sh $<TARGET_FILE:quorvex>)
  set_tests_properties(e2e_mouse_80x24 PROPERTIES ENVIRONMENT "E2E_ROWS=24")
  quorvex_e2e_test(mouse_100x30 mouse.sh $<TARGET_FILE:quorvex>)
  set_tests_properties(e2e_mouse_100x30 PROPERTIES ENVIRONMENT "E2E_COLUMNS=100;E2E_ROWS=30")
  quorvex_e2e_test(latin1_input latin1_input.sh $<TARGET_FILE:quorvex>)
  set_tests_properties(e2e_latin1_input PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP:")
endif()
