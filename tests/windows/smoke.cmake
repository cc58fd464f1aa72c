# quorvex.exe under Wine in a terminal, from the title to F10.
add_test(NAME windows_smoke
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/smoke.sh $<TARGET_FILE:quorvex>
                 ${CMAKE_SOURCE_DIR}/tools/wine-run)
set_tests_properties(windows_smoke PROPERTIES TIMEOUT 240 LABELS windows)
