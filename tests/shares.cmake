# Message directories on NFS and SMB shares: one virtual machine serves an
# ext4 disk over NFSv3, NFSv4.2 and SMB3 (default and nobrl) to clients in
# it over loopback, and each row of tests/shares/rows is a batch run there
# while a board writes the same files (tests/shares/run.sh). Not in the
# sanitizer and fuzzing builds (the virtual machine runs the program as it
# ships); skips, saying why, where qemu, a kernel or the share packages are
# missing.
#
# QUORVEX_SHARES_REQUIRE: the rows that must hold: "today" (those the rows
# file marks as holding with today's writer), "all", or row names separated
# by commas. The others are run and shown in the table and fail nothing.
set(QUORVEX_SHARES_REQUIRE "today" CACHE STRING
    "The rows of shares_vm that must hold: today, all, or names separated by commas")
add_executable(share_board tests/shares/share_board.cpp)
if(NOT QUORVEX_SANITIZE AND NOT QUORVEX_FUZZ)
  add_test(NAME shares_vm COMMAND bash ${CMAKE_SOURCE_DIR}/tests/shares/run.sh ${CMAKE_BINARY_DIR})
  # The virtual machine has two cores.
  set_tests_properties(shares_vm PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800 LABELS shares
                       PROCESSORS 2 ENVIRONMENT "SHARES_REQUIRE=${QUORVEX_SHARES_REQUIRE}")
endif()
