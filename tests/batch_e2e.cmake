# End-to-end: the command line and batch runs of the real program, without a
# terminal, against real directories.
set(QUORVEX_BATCH_E2E ${CMAKE_SOURCE_DIR}/tests/e2e)
add_test(NAME e2e_command_line
  COMMAND bash ${QUORVEX_BATCH_E2E}/command_line.sh $<TARGET_FILE:quorvex> ${PROJECT_VERSION})
add_test(NAME e2e_batch COMMAND bash ${QUORVEX_BATCH_E2E}/batch.sh $<TARGET_FILE:quorvex>)
set_tests_properties(e2e_command_line e2e_batch PROPERTIES TIMEOUT 120 LABELS e2e)
foreach(case directory missing progress quiet)
  add_test(NAME e2e_batch_terminal_${case}
    COMMAND bash ${QUORVEX_BATCH_E2E}/batch_terminal.sh $<TARGET_FILE:quorvex> ${case})
  set_tests_properties(e2e_batch_terminal_${case} PROPERTIES TIMEOUT 180 LABELS e2e)
endforeach()
foreach(case stop memory)
  add_test(NAME e2e_batch_${case}
    COMMAND bash ${QUORVEX_BATCH_E2E}/batch_limits.sh $<TARGET_FILE:quorvex> ${case})
  set_tests_properties(e2e_batch_${case} PROPERTIES TIMEOUT 180 LABELS e2e)
endforeach()
