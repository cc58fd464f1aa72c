# End-to-end: what a user types ahead, pastes, clicks, and types in a
# locale other than UTF-8.
if(COMMAND quorvex_e2e_test)
  quorvex_e2e_test(typed_ahead typed_ahead.sh $<TARGET_FILE:quorvex>)
  quorvex_e2e_test(paste paste.sh $<TARGET_FILE:quorvex>)
  quorvex_e2e_test(mouse mouse.sh $<TARGET_FILE:quorvex>)
  quorvex_e2e_test(latin1_input latin1_input.sh $<TARGET_FILE:quorvex>)
  set_tests_properties(e2e_latin1_input PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP:")
endif()
