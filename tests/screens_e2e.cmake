# End-to-end: the title and main screens, row by row, in the terminal.
if(COMMAND quorvex_e2e_test)
  quorvex_e2e_test(screens screens.sh $<TARGET_FILE:quorvex>)
endif()
