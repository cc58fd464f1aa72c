# A stop and continue from outside, in the real terminal.
if(COMMAND quorvex_e2e_test)
  quorvex_e2e_test(stop_and_continue stop_and_continue.sh $<TARGET_FILE:quorvex>)
endif()
