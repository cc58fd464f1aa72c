# The tests of a cross build for another Linux architecture
# (cmake/toolchain-*.cmake), which run the target's programs here under
# qemu-user: the unit suite in a few shards side by side (an emulated start
# costs a fifth of a second, so one start per case would cost far more than
# the cases), the batch end-to-end cases, the batch runs compared byte for
# byte with a native build of the same sources (QUORVEX_NATIVE_BUILD, which
# tools/test passes), a run in a terminal from the title to F10, the
# package for the target, and the target's build made twice and compared.
# The cases that test this machine's kernel and terminal rather than the
# program's code (signals in a pane, resizes, memory limits: the emulator
# holds its own address space) are the native build's.
set(QUORVEX_NATIVE_BUILD "" CACHE PATH "A native build of QUORVEX to compare the batch runs with")

# The test scripts start "the program": this one runs the target's under
# the emulator.
string(REPLACE ";" " " run_on_target "${CMAKE_CROSSCOMPILING_EMULATOR}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/quorvex-on-target
     CONTENT "#!/bin/sh\nexec ${run_on_target} $<TARGET_FILE:quorvex> \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
set(on_target ${CMAKE_BINARY_DIR}/quorvex-on-target)
set(e2e ${CMAKE_SOURCE_DIR}/tests/e2e)
set(cross ${CMAKE_SOURCE_DIR}/tests/cross)

set(QUORVEX_UNIT_SHARDS 4)
math(EXPR last_shard "${QUORVEX_UNIT_SHARDS} - 1")
foreach(shard RANGE ${last_shard})
  add_test(NAME ${QUORVEX_CROSS_ARCH}_unit_${shard} COMMAND quorvex_tests)
  set_tests_properties(${QUORVEX_CROSS_ARCH}_unit_${shard} PROPERTIES TIMEOUT 300 LABELS "cross;unit"
    ENVIRONMENT "GTEST_TOTAL_SHARDS=${QUORVEX_UNIT_SHARDS};GTEST_SHARD_INDEX=${shard}")
endforeach()

function(quorvex_cross_test name)
  add_test(NAME ${QUORVEX_CROSS_ARCH}_${name} COMMAND bash ${ARGN})
  set_tests_properties(${QUORVEX_CROSS_ARCH}_${name} PROPERTIES TIMEOUT 300 LABELS cross)
endfunction()

quorvex_cross_test(batch ${e2e}/batch.sh ${on_target})
quorvex_cross_test(batch_saved_text ${e2e}/batch_saved_text.sh ${on_target})
foreach(case directory missing progress quiet same)
  quorvex_cross_test(batch_terminal_${case} ${e2e}/batch_terminal.sh ${on_target} ${case})
endforeach()
quorvex_cross_test(batch_stop ${e2e}/batch_limits.sh ${on_target} stop)
quorvex_cross_test(smoke ${cross}/smoke.sh ${on_target})
if(QUORVEX_NATIVE_BUILD)
  quorvex_cross_test(batch_as_native ${cross}/batch_as_native.sh ${on_target}
                     ${QUORVEX_NATIVE_BUILD}/quorvex)
endif()
add_test(NAME ${QUORVEX_CROSS_ARCH}_debian_package
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/package_check.sh ${PROJECT_BINARY_DIR}
          ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${QUORVEX_CROSS_ARCH}
          ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(${QUORVEX_CROSS_ARCH}_debian_package PROPERTIES SKIP_RETURN_CODE 77
                     LABELS "cross;package")

# The target's program and package, built in two other folders, are byte for
# byte the same.
add_test(NAME ${QUORVEX_CROSS_ARCH}_reproducible_build
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/reproducible_check.sh ${CMAKE_SOURCE_DIR}
          ${CMAKE_BINARY_DIR}/reproducible-check 4 ${QUORVEX_CROSS_ARCH})
set_tests_properties(${QUORVEX_CROSS_ARCH}_reproducible_build PROPERTIES SKIP_RETURN_CODE 77
                     LABELS "cross;package" PROCESSORS 4 TIMEOUT 600)
