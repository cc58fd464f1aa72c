# The terminal host (host/terminal/): the program in a terminal through the
# terminal's devices, which read its capabilities from the wide-character
# curses library's terminal database.
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(NCURSESW IMPORTED_TARGET ncursesw)
endif()
if(NOT NCURSESW_FOUND)
  message(FATAL_ERROR "QUORVEX needs ncursesw, the wide-character curses library, found "
    "through pkg-config. On Debian: sudo apt-get install libncurses-dev pkg-config "
    "(tools/deps installs what is missing).")
endif()

# The ANSI terminal's codecs and the door host, as on every system.
include(cmake/host_door.cmake)

file(GLOB TERMINAL_SOURCES CONFIGURE_DEPENDS host/terminal/*.cpp)
add_library(quorvex_terminal STATIC ${TERMINAL_SOURCES})
quorvex_layer_headers(quorvex_terminal host/terminal)
# The curses library stays behind the terminal host: only terminfo.cpp uses it.
target_link_libraries(quorvex_terminal PUBLIC quorvex_ansi quorvex_door PRIVATE PkgConfig::NCURSESW)
