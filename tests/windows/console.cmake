# The console tests and the run loop's tables on the console, in a
# pseudo-terminal: Wine gives a program a console only when it starts in a
# terminal (under ctest they skip).
add_test(NAME windows_console_in_a_terminal
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/in_terminal.sh $<TARGET_FILE:quorvex_tests>
                 --gtest_filter=OnConsole.*:RuntimeOnConsole.* --gtest_color=no)
set_tests_properties(windows_console_in_a_terminal PROPERTIES TIMEOUT 120 LABELS windows
                     FAIL_REGULAR_EXPRESSION "no console:|FAILED")
