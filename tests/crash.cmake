# A power cut at any moment of a batch run, on ext4, XFS and Btrfs: every
# write of the run recorded through device-mapper's log-writes target in a
# virtual machine, replayed to the states a disk can be left in, each
# mounted and its message files checked (tests/crash/run.sh). Not in the
# sanitizer and fuzzing builds (the virtual machines run the program as it
# ships); skips, saying why, where qemu, a kernel or busybox is missing.
#
# QUORVEX_CRASH_STRICT: a broken state fails the test (on: the writer
# leaves none); off, the test prints its table and passes. Each state is
# checked after the recovery every writing run starts with (--recover).
option(QUORVEX_CRASH_STRICT "A state broken by a power cut fails crash_consistency" ON)
add_executable(crash_replay tests/crash/crash_replay.cpp tests/crash/snapshot.cpp)
target_include_directories(crash_replay PRIVATE ${CMAKE_SOURCE_DIR})
if(NOT QUORVEX_SANITIZE AND NOT QUORVEX_FUZZ)
  if(QUORVEX_CRASH_STRICT)
    set(crash_strict 1)
  else()
    set(crash_strict 0)
  endif()
  # One virtual machine per core (at most 15), so the test takes the cores
  # of the whole run while it runs.
  cmake_host_system_information(RESULT crash_cores QUERY NUMBER_OF_LOGICAL_CORES)
  if(crash_cores GREATER 15)
    set(crash_cores 15)
  endif()
  add_test(NAME crash_consistency
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/crash/run.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(crash_consistency PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 3000 LABELS crash
                       PROCESSORS ${crash_cores} ENVIRONMENT CRASH_STRICT=${crash_strict})
endif()
