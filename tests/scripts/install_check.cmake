file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/quorvex share/man/man1/quorvex.1.gz share/doc/quorvex/copyright
          share/doc/quorvex/changelog.gz share/bash-completion/completions/quorvex)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/quorvex RESULT_VARIABLE rc ERROR_VARIABLE err
                INPUT_FILE /dev/null OUTPUT_QUIET)
if(NOT rc EQUAL 1 OR NOT err MATCHES "interactive terminal")
  message(FATAL_ERROR "installed program did not start as expected: ${rc} ${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
