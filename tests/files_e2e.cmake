# The message files beside a live board and at the limits of the system:
# the real binary at the file size limit, with few open files and with a
# closed output pipe, and the file tests of the unit suite once more as a
# plain user when the suite runs as root.
foreach(case size_batch size_full_screen closed_pipe open_files)
  quorvex_e2e_test(file_limits_${case} file_limits.sh $<TARGET_FILE:quorvex> ${case})
endforeach()

add_test(NAME unit_files_as_plain_user
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/as_plain_user.sh $<TARGET_FILE:quorvex_tests>
    --gtest_brief=1
    "--gtest_filter=*LockedFile*:*BatchSaysWhich*:*LiveBoard*:*Kept*:*AnAttribute*:*Leftovers*:*Replacing*:*InPlace*:*FileFaults*:*NotAMessageFile*")
set_tests_properties(unit_files_as_plain_user PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

# A message folder that can be written but not listed, or not entered: the
# start refuses it, in every mode, as a plain user (root ignores the bits).
quorvex_e2e_test(unlisted_folder unlisted_folder.sh $<TARGET_FILE:quorvex>)
set_tests_properties(e2e_unlisted_folder PROPERTIES SKIP_RETURN_CODE 77)
