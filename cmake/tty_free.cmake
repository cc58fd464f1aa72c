# The terminal's codecs are pure bytes: a file of theirs that includes a
# header of the tty (termios, ioctl) or of the terminal database and curses
# (term.h, curses.h, ncurses ...) stops the build, naming it. Those belong in
# host/terminal/, which builds a profile from them.
#   cmake -DSOURCE_DIRS="dir;dir" -P cmake/tty_free.cmake   (or include it)
include(${CMAKE_CURRENT_LIST_DIR}/source_scan.cmake)
function(quorvex_tty_free dirs)
  quorvex_refuse_lines("${dirs}"
    "^[ \t]*#[ \t]*include[ \t]*[<\"](termios|term|termcap|curses|ncurses|ncursesw/[^>\"]*|ncurses/[^>\"]*|unctrl|sys/ioctl|sys/termios)\\.h[>\"]"
    "" "A tty, terminal database or curses header among the terminal's codecs (they belong in host/terminal/)")
endfunction()
if(CMAKE_SCRIPT_MODE_FILE AND SOURCE_DIRS)
  quorvex_tty_free("${SOURCE_DIRS}")
endif()
