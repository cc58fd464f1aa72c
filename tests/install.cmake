# `cmake --install` puts the program, its manual page and its copyright
# and changelog in place.
add_test(NAME install_program_and_manual
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -DPREFIX=${CMAKE_BINARY_DIR}/install-check -P ${CMAKE_SOURCE_DIR}/tests/scripts/install_check.cmake)
