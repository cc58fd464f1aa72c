# The Debian package, made by cpack from this build tree: lintian passes it,
# dpkg installs it into a scratch root, the program and its manual page work
# from there, and dpkg removes it again. Not in the sanitizer and fuzzing
# builds: their instrumented program is not what the package ships.
if(NOT QUORVEX_SANITIZE AND NOT QUORVEX_FUZZ)
  add_test(NAME debian_package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/scripts/package_check.sh
            ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 LABELS package)

  # Two Release builds of these sources in two other folders, and their
  # packages, byte for byte the same; quorvex.exe too, where the Windows
  # cross compiler is installed.
  add_test(NAME reproducible_build
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/scripts/reproducible_check.sh
            ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/reproducible-check 4)
  set_tests_properties(reproducible_build PROPERTIES SKIP_RETURN_CODE 77 LABELS package
                       PROCESSORS 4 TIMEOUT 600)
endif()

# The manual page as mandoc reads it: no error, no warning, no style note
# (an ISO date, no input line over 80 bytes, no text run into an example).
add_test(NAME manual_page_lint
  COMMAND sh -c "command -v mandoc >/dev/null || { echo 'mandoc is not installed (tools/deps-test installs it)'; exit 1; }; mandoc -Tlint -W style \"$0\""
          ${PROJECT_SOURCE_DIR}/doc/quorvex.1)
set_tests_properties(manual_page_lint PROPERTIES LABELS package)
