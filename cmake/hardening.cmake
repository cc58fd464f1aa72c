# The distribution's hardening for every target built after this file is
# included: stack protector, fortified C library calls, format-string
# checks, full RELRO (read-only relocations bound at start-up) and a
# position-independent executable. Each flag only where the compiler and
# linker take it, and only for ELF systems with GCC or Clang: a Windows
# cross build gets none of it. The sanitizer and fuzzing builds go without:
# they bring their own checks, which fortified calls would hide.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT QUORVEX_SANITIZE AND NOT QUORVEX_FUZZ)
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection
               "-Wformat -Werror=format-security")
    string(MAKE_C_IDENTIFIER "QUORVEX_CXX_HAS ${flag}" has_flag)
    check_cxx_compiler_flag("${flag}" ${has_flag})
    if(${has_flag})
      separate_arguments(flag_list UNIX_COMMAND "${flag}")
      add_compile_options(${flag_list})
    endif()
  endforeach()

  # Fortified calls need the optimiser; a debug build would only warn.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)

  check_linker_flag(CXX "LINKER:-z,relro,-z,now" QUORVEX_LINKER_HAS_FULL_RELRO)
  if(QUORVEX_LINKER_HAS_FULL_RELRO)
    add_link_options("LINKER:-z,relro,-z,now")
  endif()

  check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES CXX)
  if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  else()
    message(STATUS "No position-independent executable: ${pie_output}")
  endif()
endif()
