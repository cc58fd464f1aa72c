# quorvex.exe under Wine in a terminal, from the title to F10.
add_test(NAME windows_smoke
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/smoke.sh $<TARGET_FILE:quorvex>
                 ${CMAKE_SOURCE_DIR}/tools/wine-run)
set_tests_properties(windows_smoke PROPERTIES TIMEOUT 240 LABELS windows)
# ... and a key typed in one burst with F4 that ends in a report.
add_test(NAME windows_report_burst
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/report_burst.sh $<TARGET_FILE:quorvex>
                 ${CMAKE_SOURCE_DIR}/tools/wine-run)
set_tests_properties(windows_report_burst PROPERTIES TIMEOUT 240 LABELS windows)
# ... and text typed at the console, and a report shown on it.
add_test(NAME windows_console_text
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/console_text.sh $<TARGET_FILE:quorvex>
                 ${CMAKE_SOURCE_DIR}/tools/wine-run ${QUORVEX_LINUX_BUILD}/quorvex)
set_tests_properties(windows_console_text PROPERTIES TIMEOUT 240 LABELS windows)
