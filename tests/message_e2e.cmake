# End-to-end: a message typed in the terminal reaches the message files.
if(COMMAND quorvex_e2e_test)
  quorvex_e2e_test(message_flow message_flow.sh $<TARGET_FILE:quorvex>)
endif()
# A key taken at one of F4's poll points finds the file before it written
# and closed.
if(COMMAND quorvex_e2e_test)
  foreach(key F1 F2 F3)
    quorvex_e2e_test(poll_point_files_${key} poll_point_files.sh $<TARGET_FILE:quorvex> ${key})
  endforeach()
endif()
