# The layers hold by construction: a layer's library sees its own headers and
# those below it, and an include against the grain fails to build. Each case
# compiles tests/layers/include_probe.cpp, including one header, with one
# layer's include rules; the allowed ones prove that the probe itself builds.
#
#   quorvex_layer_probe(layer-library header yes|no)
set(QUORVEX_LAYER_PROBES "")
function(quorvex_layer_probe library header allowed)
  string(MAKE_C_IDENTIFIER "probe_${library}_${header}" target)
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/layers/include_probe.cpp)
  target_link_libraries(${target} PRIVATE ${library})
  target_compile_definitions(${target} PRIVATE QUORVEX_PROBE_HEADER="${header}")
  set(QUORVEX_LAYER_PROBES ${QUORVEX_LAYER_PROBES} "${target}:${header}:${allowed}" PARENT_SCOPE)
endfunction()

# clang-format off
quorvex_layer_probe(quorvex_pc       pc/pc.h                  yes)
quorvex_layer_probe(quorvex_pc       screen/console.h         no)
quorvex_layer_probe(quorvex_pc       app/workflow.h           no)
quorvex_layer_probe(quorvex_pc       host/headless/host.h     no)
quorvex_layer_probe(quorvex_pc       host/posix/files.h       no)
quorvex_layer_probe(quorvex_errors   errors/errors.h          yes)
quorvex_layer_probe(quorvex_errors   pc/pc.h                  no)
quorvex_layer_probe(quorvex_errors   screen/console.h         no)
quorvex_layer_probe(quorvex_errors   files/files.h            no)
quorvex_layer_probe(quorvex_files    files/message_file.h     yes)
quorvex_layer_probe(quorvex_files    pc/dos_files.h           yes)
quorvex_layer_probe(quorvex_files    errors/errors.h          yes)
quorvex_layer_probe(quorvex_files    screen/console.h         no)
quorvex_layer_probe(quorvex_files    app/workflow.h           no)
quorvex_layer_probe(quorvex_files    host/posix/files.h       no)
quorvex_layer_probe(quorvex_files    host/runtime/batch_host.h no)
quorvex_layer_probe(quorvex_screen   screen/console.h         yes)
quorvex_layer_probe(quorvex_screen   errors/errors.h          yes)
quorvex_layer_probe(quorvex_screen   files/files.h            no)
quorvex_layer_probe(quorvex_screen   files/message_file.h     no)
quorvex_layer_probe(quorvex_screen   pc/pc.h                  yes)
quorvex_layer_probe(quorvex_screen   app/workflow.h           no)
quorvex_layer_probe(quorvex_screen   host/terminal/host.h     no)
quorvex_layer_probe(quorvex_screen   host/runtime/host.h      no)
quorvex_layer_probe(quorvex_app      app/workflow.h           yes)
quorvex_layer_probe(quorvex_app      screen/console.h         yes)
quorvex_layer_probe(quorvex_app      files/message_file.h     yes)
quorvex_layer_probe(quorvex_app      host/terminal/host.h     no)
quorvex_layer_probe(quorvex_app      host/headless/host.h     no)
quorvex_layer_probe(quorvex_app      host/runtime/host.h      no)
quorvex_layer_probe(quorvex_native   host/posix/files.h       yes)
quorvex_layer_probe(quorvex_native   pc/pc.h                  yes)
quorvex_layer_probe(quorvex_native   pc/character_set.h       yes)
quorvex_layer_probe(quorvex_native   host/runtime/host.h      no)
quorvex_layer_probe(quorvex_native   host/terminal/host.h     no)
quorvex_layer_probe(quorvex_runtime  host/runtime/host.h      yes)
quorvex_layer_probe(quorvex_runtime  host/posix/files.h       yes)
quorvex_layer_probe(quorvex_runtime  screen/console.h         no)
quorvex_layer_probe(quorvex_runtime  host/terminal/host.h     no)
quorvex_layer_probe(quorvex_runtime  host/windows/host.h      no)
quorvex_layer_probe(quorvex_runtime  host/headless/host.h     no)
quorvex_layer_probe(quorvex_runtime  host/ansi/narrow_glyphs.h no)
quorvex_layer_probe(quorvex_ansi     host/ansi/keys.h         yes)
quorvex_layer_probe(quorvex_ansi     host/ansi/frame.h        yes)
quorvex_layer_probe(quorvex_ansi     pc/character_set.h       yes)
quorvex_layer_probe(quorvex_ansi     host/terminal/host.h     no)
quorvex_layer_probe(quorvex_ansi     host/terminal/session.h  no)
quorvex_layer_probe(quorvex_ansi     host/terminal/terminfo.h no)
quorvex_layer_probe(quorvex_ansi     host/windows/keys.h      no)
quorvex_layer_probe(quorvex_ansi     screen/console.h         no)
quorvex_layer_probe(quorvex_headless host/headless/host.h     yes)
quorvex_layer_probe(quorvex_headless pc/pc.h                  yes)
quorvex_layer_probe(quorvex_headless screen/console.h         no)
quorvex_layer_probe(quorvex_headless app/workflow.h           no)
quorvex_layer_probe(quorvex_headless host/terminal/host.h     no)
quorvex_layer_probe(quorvex_headless host/windows/host.h      no)
quorvex_layer_probe(quorvex_terminal host/terminal/host.h     yes)
quorvex_layer_probe(quorvex_terminal host/ansi/frame.h        yes)
quorvex_layer_probe(quorvex_terminal pc/character_set.h       yes)
quorvex_layer_probe(quorvex_terminal host/runtime/pc_screen.h yes)
quorvex_layer_probe(quorvex_terminal host/posix/files.h       yes)
quorvex_layer_probe(quorvex_terminal screen/console.h         no)
quorvex_layer_probe(quorvex_terminal app/workflow.h           no)
quorvex_layer_probe(quorvex_terminal host/windows/host.h      no)
quorvex_layer_probe(quorvex_terminal host/windows/keys.h      no)
quorvex_layer_probe(quorvex_terminal host/win32/files.h       no)
quorvex_layer_probe(quorvex_terminal host/headless/host.h     no)
# clang-format on

add_test(NAME layers_include_rules
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} "-DPROBES=${QUORVEX_LAYER_PROBES}"
          -P ${CMAKE_SOURCE_DIR}/tests/scripts/layer_probes.cmake)
# The probes build in this build tree, one after another.
set_tests_properties(layers_include_rules PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

# The platform check passes on the layers and stops on a file that asks for
# a platform.
add_test(NAME layers_platform_free
  COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIRS=${CMAKE_SOURCE_DIR}/pc;${CMAKE_SOURCE_DIR}/errors;${CMAKE_SOURCE_DIR}/files;${CMAKE_SOURCE_DIR}/screen;${CMAKE_SOURCE_DIR}/app"
          -P ${CMAKE_SOURCE_DIR}/cmake/platform_free.cmake)
add_test(NAME layers_platform_conditional_refused
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIRS=${CMAKE_SOURCE_DIR}/tests/layers/platform_conditional
          -P ${CMAKE_SOURCE_DIR}/cmake/platform_free.cmake)
# cmake wraps the message's words to its width, wherever the path's length
# puts the breaks.
set_tests_properties(layers_platform_conditional_refused PROPERTIES
  PASS_REGULAR_EXPRESSION "A platform conditional outside host/.*probe\\.cpp:[ \n]+#ifdef[ \n]+_WIN32")

# The terminal's codecs include no header of the tty, the terminal database
# or curses; the check passes on them and stops on a file that does.
add_test(NAME layers_codecs_tty_free
  COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIRS=${CMAKE_SOURCE_DIR}/host/ansi"
          -P ${CMAKE_SOURCE_DIR}/cmake/tty_free.cmake)
add_test(NAME layers_codecs_tty_include_refused
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIRS=${CMAKE_SOURCE_DIR}/tests/layers/tty_include
          -P ${CMAKE_SOURCE_DIR}/cmake/tty_free.cmake)
set_tests_properties(layers_codecs_tty_include_refused PROPERTIES
  PASS_REGULAR_EXPRESSION "among the terminal's codecs.*probe\\.cpp:[ \n]+#include[ \n]+<termios\\.h>")

# Only the composition root includes the PC among the workflow's files: the
# check passes on app/ (whose main.cpp does) and stops on another file that
# does.
add_test(NAME layers_pc_wired_only_at_the_root
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIRS=${CMAKE_SOURCE_DIR}/app
          "-DROOT_SOURCES=${QUORVEX_ROOT_SOURCES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/composition_root.cmake)
add_test(NAME layers_pc_include_in_the_workflow_refused
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIRS=${CMAKE_SOURCE_DIR}/tests/layers/pc_include
          "-DROOT_SOURCES=${QUORVEX_ROOT_SOURCES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/composition_root.cmake)
set_tests_properties(layers_pc_include_in_the_workflow_refused PROPERTIES
  PASS_REGULAR_EXPRESSION "root[ \n]+includes[ \n]+the[ \n]+PC.*probe\\.cpp:[ \n]+#include[ \n]+\"pc/keyboard\\.h\"")
