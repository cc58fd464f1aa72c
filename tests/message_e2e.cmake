# End-to-end: a message typed in the terminal reaches the message files.
if(COMMAND quorvex_e2e_test)
  quorvex_e2e_test(message_flow message_flow.sh $<TARGET_FILE:quorvex>)
endif()
