# The same commit builds the same bytes wherever it is checked out and
# built: the source and build folders are mapped to . and build in the
# debug information and in the names of files the code sees (__FILE__,
# __builtin_FILE()), the Windows linker writes no time stamp into the
# executable's header, and the package takes its date from the last commit
# (SOURCE_DATE_EPOCH, which tools/package sets). The build folder is mapped
# after the source folder, so a build folder inside the sources is named by
# its own mapping.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

check_cxx_compiler_flag(-ffile-prefix-map=/a=b QUORVEX_CXX_HAS_FILE_PREFIX_MAP)
if(QUORVEX_CXX_HAS_FILE_PREFIX_MAP)
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
  if(NOT CMAKE_BINARY_DIR STREQUAL CMAKE_SOURCE_DIR)
    add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  endif()
endif()

if(WIN32)
  check_linker_flag(CXX "LINKER:--no-insert-timestamp" QUORVEX_LINKER_HAS_NO_TIMESTAMP)
  if(QUORVEX_LINKER_HAS_NO_TIMESTAMP)
    add_link_options("LINKER:--no-insert-timestamp")
  endif()
endif()
