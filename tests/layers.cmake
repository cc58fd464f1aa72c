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
quorvex_layer_probe(quorvex_pc       pc/pc.h                 yes)
quorvex_layer_probe(quorvex_pc       screen/console.h        no)
quorvex_layer_probe(quorvex_pc       app/workflow.h          no)
quorvex_layer_probe(quorvex_pc       host/headless_host.h    no)
quorvex_layer_probe(quorvex_screen   screen/console.h        yes)
quorvex_layer_probe(quorvex_screen   pc/pc.h                 yes)
quorvex_layer_probe(quorvex_screen   app/workflow.h          no)
quorvex_layer_probe(quorvex_screen   host/terminal_host.h    no)
quorvex_layer_probe(quorvex_app      app/workflow.h          yes)
quorvex_layer_probe(quorvex_app      screen/console.h        yes)
quorvex_layer_probe(quorvex_app      host/terminal_host.h    no)
quorvex_layer_probe(quorvex_app      host/headless_host.h    no)
quorvex_layer_probe(quorvex_headless host/headless_host.h    yes)
quorvex_layer_probe(quorvex_headless pc/pc.h                 yes)
quorvex_layer_probe(quorvex_headless screen/console.h        no)
quorvex_layer_probe(quorvex_headless app/workflow.h          no)
quorvex_layer_probe(quorvex_terminal host/terminal_host.h    yes)
quorvex_layer_probe(quorvex_terminal screen/console.h        no)
quorvex_layer_probe(quorvex_terminal app/workflow.h          no)
# clang-format on

add_test(NAME layers_include_rules
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} "-DPROBES=${QUORVEX_LAYER_PROBES}"
          -P ${CMAKE_SOURCE_DIR}/tests/scripts/layer_probes.cmake)
# The probes build in this build tree, one after another.
set_tests_properties(layers_include_rules PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
