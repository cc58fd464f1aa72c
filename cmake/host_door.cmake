# What a board's door is built of, on every system: the byte codecs of an
# ANSI terminal and the door host on them. The interactive host of each
# platform (cmake/host_terminal.cmake, cmake/host_windows.cmake) includes it.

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
# The socket's calls are the system's own (host/door/line.h): line_posix.cpp,
# or line_winsock.cpp on Windows with the Winsock library.
file(GLOB DOOR_SOURCES CONFIGURE_DEPENDS host/door/*.cpp)
list(FILTER DOOR_SOURCES EXCLUDE REGEX "/host/door/line_[a-z0-9]+\\.cpp$")
if(WIN32)
  list(APPEND DOOR_SOURCES host/door/line_winsock.cpp)
else()
  list(APPEND DOOR_SOURCES host/door/line_posix.cpp)
endif()
add_library(quorvex_door STATIC ${DOOR_SOURCES})
quorvex_layer_headers(quorvex_door host/door)
target_link_libraries(quorvex_door PUBLIC quorvex_ansi)
if(WIN32)
  target_link_libraries(quorvex_door PUBLIC ws2_32)
endif()
