# quorvex.exe as a board's DOOR32 door under Wine (tests/windows/door_wine.py):
# a small Windows board hands it the caller's socket, and the Linux door
# tests' caller asserts the same screens and files as on Linux (the Linux
# build's batch files where QUORVEX_LINUX_BUILD names it, else quorvex.exe's),
# the hang-up's 129, the time limit's 143 and 2 for a line 2 that is no
# socket.
if(QUORVEX_LINUX_BUILD)
  set(door_batch ${QUORVEX_LINUX_BUILD}/quorvex)
else()
  set(door_batch -)
endif()
foreach(case screens_and_files rows_24 negotiates_nothing raw carrier_loss time_limit no_socket)
  add_test(NAME windows_door_${case}
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/windows/door_wine.py
                   ${CMAKE_SOURCE_DIR}/tools/wine-run $<TARGET_FILE:door_board>
                   $<TARGET_FILE:quorvex> ${door_batch} ${case})
  set_tests_properties(windows_door_${case} PROPERTIES TIMEOUT 240 LABELS windows)
endforeach()
