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

# The byte codecs of an ANSI terminal: frames out, keys in, the glyphs of a
# terminal without UTF-8, and terminal profiles as data. Pure bytes: no tty,
# no terminal database, no curses (cmake/tty_free.cmake stops the build on
# one), so that every host that speaks to such a terminal can use them.
file(GLOB ANSI_SOURCES CONFIGURE_DEPENDS host/ansi/*.cpp)
add_library(quorvex_ansi STATIC ${ANSI_SOURCES})
quorvex_layer_headers(quorvex_ansi host/ansi)
target_link_libraries(quorvex_ansi PUBLIC quorvex_runtime)

# The door host: the program on a board caller's socket (telnet or plain
# bytes), the drop file that names it, and the time the caller has left.
file(GLOB DOOR_SOURCES CONFIGURE_DEPENDS host/door/*.cpp)
add_library(quorvex_door STATIC ${DOOR_SOURCES})
quorvex_layer_headers(quorvex_door host/door)
target_link_libraries(quorvex_door PUBLIC quorvex_ansi)

file(GLOB TERMINAL_SOURCES CONFIGURE_DEPENDS host/terminal/*.cpp)
add_library(quorvex_terminal STATIC ${TERMINAL_SOURCES})
quorvex_layer_headers(quorvex_terminal host/terminal)
# The curses library stays behind the terminal host: only terminfo.cpp uses it.
target_link_libraries(quorvex_terminal PUBLIC quorvex_ansi quorvex_door PRIVATE PkgConfig::NCURSESW)
