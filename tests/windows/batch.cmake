# The batch mode under Wine against the Linux build (QUORVEX_LINUX_BUILD, the
# Linux build directory, which tools/test passes), for a table of inputs.
set(QUORVEX_LINUX_BUILD "" CACHE PATH "A Linux build of QUORVEX to compare the batch runs with")
if(QUORVEX_LINUX_BUILD)
  add_test(NAME windows_batch_as_on_linux
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/batch.sh $<TARGET_FILE:quorvex>
                   ${CMAKE_SOURCE_DIR}/tools/wine-run ${QUORVEX_LINUX_BUILD}/quorvex)
  set_tests_properties(windows_batch_as_on_linux PROPERTIES TIMEOUT 300 LABELS windows)
endif()
if(QUORVEX_LINUX_BUILD)
  add_test(NAME windows_conventions
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/conventions.sh $<TARGET_FILE:quorvex>
                   ${CMAKE_SOURCE_DIR}/tools/wine-run ${QUORVEX_LINUX_BUILD}/quorvex)
  set_tests_properties(windows_conventions PROPERTIES TIMEOUT 300 LABELS windows)
endif()
