# libFuzzer targets (tests/fuzz/*_fuzz.cpp), built with clang when
# QUORVEX_FUZZ is on; tools/fuzz builds and runs them. Each target's seed
# corpus lies in tests/fuzz/corpus/<name>/, and a test replays it.
option(QUORVEX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(QUORVEX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "QUORVEX_FUZZ needs clang++ (CMAKE_CXX_COMPILER=clang++): no fuzz targets")
elseif(QUORVEX_FUZZ)
  set(QUORVEX_FUZZ_SANITIZERS address,undefined)
  # The code under test, instrumented for coverage and the sanitizers: the
  # PC, the errors, the message-file writer, the screen layer, the program,
  # the platform's native calls, the headless host and the interactive
  # hosts' run loop, and the terminal's codecs (the key decoder and the
  # frame encoder).
  add_library(quorvex_fuzz_code STATIC
    ${PC_SOURCES} ${ERRORS_SOURCES} ${FILES_SOURCES} ${SCREEN_SOURCES} ${APP_SOURCES}
    ${NATIVE_SOURCES} ${RUNTIME_SOURCES}
    host/headless/host.cpp
    ${ANSI_SOURCES})
  target_include_directories(quorvex_fuzz_code PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(quorvex_fuzz_code PUBLIC
    -fsanitize=fuzzer-no-link,${QUORVEX_FUZZ_SANITIZERS}
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

  foreach(name key_decoder answer_reader field_editor batch_message frame_encoder line_editor
                program)
    add_executable(fuzz_${name} tests/fuzz/${name}_fuzz.cpp)
    target_link_libraries(fuzz_${name} PRIVATE quorvex_fuzz_code)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,${QUORVEX_FUZZ_SANITIZERS})
    # Every seed once, no fuzzing: a crash once found stays found.
    add_test(NAME fuzz_${name}_corpus
      COMMAND fuzz_${name} -runs=0 ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
    set_tests_properties(fuzz_${name}_corpus PROPERTIES TIMEOUT 120 LABELS fuzz)
  endforeach()
endif()
