# A power cut at any moment of a batch run, on ext4, XFS, Btrfs, f2fs, vfat
# and exFAT: every write of the run recorded through device-mapper's
# log-writes target in a virtual machine, replayed to the states a disk can
# be left in, each mounted and its message files checked
# (tests/crash/run.sh). Not in the sanitizer and fuzzing builds (the virtual
# machines run the program as it ships); skips, saying why, where qemu, a
# kernel, busybox or a file system's mkfs is missing.
#
# QUORVEX_CRASH_STRICT: a broken state fails crash_consistency (on: the
# writer leaves none in its cells); off, the test prints its table and
# passes. Each state is checked after the recovery every writing run starts
# with (--recover).
option(QUORVEX_CRASH_STRICT "A state broken by a power cut fails crash_consistency" ON)
# QUORVEX_CRASH_PENDING: the cells the writer does not hold yet run too, as
# crash_consistency_pending, which prints their table and never fails on a
# broken state. A cell moves from crash_pending_cells to crash_cells when
# the writer holds it.
option(QUORVEX_CRASH_PENDING "Run the power-cut cells the writer does not hold yet (crash_consistency_pending)" OFF)
add_executable(crash_replay tests/crash/crash_replay.cpp tests/crash/snapshot.cpp)
target_include_directories(crash_replay PRIVATE ${CMAKE_SOURCE_DIR})

# A cell is FS-MODE-LOAD[-KIND] (tests/crash/run.sh); the ones with the
# most states first. vfat and exFAT have no hard links: no linked cells.
# The cells in crash_cells must hold; those in crash_pending_cells run with
# QUORVEX_CRASH_PENDING and fail nothing.
set(crash_cells)
set(crash_pending_cells)
foreach(load fsync quiet)
  foreach(fs btrfs ext4 xfs f2fs)
    foreach(mode over new linked append)
      list(APPEND crash_cells ${fs}-${mode}-${load})
    endforeach()
  endforeach()
endforeach()
# exFAT (USB sticks, SD cards): no hard links, a rename that is two steps
# on the disk, inode numbers new at every mount.
foreach(load fsync quiet)
  foreach(mode over new append)
    list(APPEND crash_cells exfat-${mode}-${load})
  endforeach()
endforeach()
# Another device number after the reboot, and a cut during the recovery
# itself: a cell of each file system for each, the others behind the
# switch below.
set(crash_kind_cells
    ext4-append-quiet-moved xfs-linked-quiet-moved btrfs-over-quiet-moved f2fs-append-quiet-moved
    exfat-append-quiet-moved ext4-append-quiet-recovery xfs-append-quiet-recovery
    f2fs-linked-quiet-recovery ext4-over-quiet-recovery btrfs-linked-quiet-recovery)
list(APPEND crash_cells ${crash_kind_cells})
foreach(kind recovery moved)
  foreach(load fsync quiet)
    foreach(fs btrfs ext4 xfs f2fs vfat exfat)
      foreach(mode over new linked append)
        set(cell ${fs}-${mode}-${load}-${kind})
        if(NOT (fs MATCHES "fat" AND mode STREQUAL "linked") AND NOT cell IN_LIST crash_kind_cells)
          list(APPEND crash_pending_cells ${cell})
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
# vfat keeps no journal of its own: a cut can leave its own records torn (a
# file cut to a cluster, an entry without its data) whatever a program
# does; these cells show it and fail nothing.
foreach(load fsync quiet)
  foreach(mode over new append)
    list(APPEND crash_pending_cells vfat-${mode}-${load})
  endforeach()
endforeach()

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
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/crash/run.sh ${CMAKE_BINARY_DIR} ${crash_cells})
  set_tests_properties(crash_consistency PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 3000 LABELS crash
                       PROCESSORS ${crash_cores} ENVIRONMENT CRASH_STRICT=${crash_strict})
  if(QUORVEX_CRASH_PENDING)
    add_test(NAME crash_consistency_pending
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/crash/run.sh ${CMAKE_BINARY_DIR} ${crash_pending_cells})
    set_tests_properties(crash_consistency_pending PROPERTIES
                         SKIP_RETURN_CODE 77 TIMEOUT 5400 LABELS crash PROCESSORS ${crash_cores}
                         ENVIRONMENT "CRASH_STRICT=0;CRASH_SCRATCH=${CMAKE_BINARY_DIR}/crash-test-pending"
                         RESOURCE_LOCK crash_vms)
    set_tests_properties(crash_consistency PROPERTIES RESOURCE_LOCK crash_vms)
  endif()
endif()
