# tools/package-windows: the zip of this build's quorvex.exe and its texts.
add_test(NAME windows_package
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/package.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_SOURCE_DIR}/tools/wine-run)
set_tests_properties(windows_package PROPERTIES TIMEOUT 120 LABELS windows)
