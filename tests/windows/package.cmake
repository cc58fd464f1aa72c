# tools/package-windows: the zip of this build's quorvex.exe and its texts.
add_test(NAME windows_package
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/package.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_SOURCE_DIR}/tools/wine-run)
set_tests_properties(windows_package PROPERTIES TIMEOUT 120 LABELS windows)
# The example batch file in the zip, under Wine's cmd.
if(QUORVEX_LINUX_BUILD)
  add_test(NAME windows_send_message
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/send_message.sh $<TARGET_FILE:quorvex>
                   ${CMAKE_SOURCE_DIR}/tools/wine-run ${QUORVEX_LINUX_BUILD}/quorvex)
  set_tests_properties(windows_send_message PROPERTIES TIMEOUT 240 LABELS windows)
endif()
