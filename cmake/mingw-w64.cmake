# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain (the
# POSIX thread model). Programs are linked with the static runtime, so
# quorvex.exe is one file that needs no DLL beside it. Test programs run
# under Wine through tools/wine-run, which keeps its Wine prefix in the
# build directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVEX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages also from the prefixes given on the command line (the
# cross-built test framework lives in the build directory).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# (GCC 12's false -Wrestrict is turned off for the project's own code with
# its other warning flags, in CMakeLists.txt.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

get_filename_component(QUORVEX_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEX_TOOLS_DIR}/wine-run)
