# End-to-end: the command line and batch runs of the real program, without a
# terminal and in one, against real directories.
quorvex_e2e_test(command_line command_line.sh $<TARGET_FILE:quorvex> ${PROJECT_VERSION})
quorvex_e2e_test(batch batch.sh $<TARGET_FILE:quorvex>)
quorvex_e2e_test(batch_saved_text batch_saved_text.sh $<TARGET_FILE:quorvex>)
foreach(case directory missing progress quiet same typed)
  quorvex_e2e_test(batch_terminal_${case} batch_terminal.sh $<TARGET_FILE:quorvex> ${case})
endforeach()
foreach(case stop memory)
  quorvex_e2e_test(batch_${case} batch_limits.sh $<TARGET_FILE:quorvex> ${case})
endforeach()
# 32767 files of a 15-line message, also in the sanitizer build.
set_tests_properties(e2e_batch_terminal_progress e2e_batch_terminal_quiet e2e_batch_stop
                     PROPERTIES TIMEOUT 300)
quorvex_e2e_test(completion completion.sh ${CMAKE_SOURCE_DIR}/doc/quorvex.bash)
quorvex_e2e_test(two_runs two_runs.sh $<TARGET_FILE:quorvex>)
