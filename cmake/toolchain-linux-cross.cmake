# The common part of the cross builds for another Linux machine with
# Debian's cross compilers (g++-<triplet>), included by the toolchain file of
# each target after it has set:
#   QUORVEX_CROSS_TRIPLET  the GNU triplet, also the multiarch folder name
#   QUORVEX_CROSS_ARCH     the Debian architecture, which the package is for
#   QUORVEX_CROSS_QEMU     the qemu-user emulator that runs its programs here
# The target's libraries (ncursesw, the C and C++ runtime) come from the
# distribution's multiarch packages (libncurses-dev:<arch>), in
# /usr/lib/<triplet>: the same files a Debian system of that architecture
# has. The tests run their programs under qemu-user, which takes the dynamic
# loader and the libraries from there too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUORVEX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVEX_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUORVEX_CROSS_TRIPLET})

# Libraries and headers of the target only; the build's tools are this
# machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

# pkg-config answers for the target's libraries, not for this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QUORVEX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEX_CROSS_QEMU} -L /)
