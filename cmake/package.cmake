# What `cmake --install` puts beside the program, and the Debian package
# cpack makes of it (tools/package): quorvex_<version>_<arch>.deb with the
# stripped program, the gzipped manual page, the machine-readable copyright
# file, the gzipped changelog and the bash completion.

# The manual page and the changelog are installed gzipped, as man and the
# distribution's tools expect them: at maximum compression, without a time
# stamp, so the same source always gives the same bytes.
find_program(QUORVEX_GZIP gzip)
set(doc_build_dir ${PROJECT_BINARY_DIR}/doc)
function(quorvex_gzipped_doc source name out_var)
  if(NOT QUORVEX_GZIP)
    set(${out_var} ${source} PARENT_SCOPE)
    return()
  endif()
  set(gz ${doc_build_dir}/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${doc_build_dir}/${name}
    COMMAND ${QUORVEX_GZIP} -9nf ${doc_build_dir}/${name}
    DEPENDS ${source} VERBATIM)
  set(${out_var} ${gz} PARENT_SCOPE)
endfunction()

quorvex_gzipped_doc(${PROJECT_SOURCE_DIR}/doc/quorvex.1 quorvex.1 man_page)
quorvex_gzipped_doc(${PROJECT_SOURCE_DIR}/doc/changelog changelog changelog)
add_custom_target(quorvex_docs ALL DEPENDS ${man_page} ${changelog})

install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/quorvex.bash RENAME quorvex
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# A stripped install (the package's) also drops the compilers' notes.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvex\")
  endif()")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "QUORVEX developers")
set(CPACK_PACKAGE_CONTACT "QUORVEX developers <maintainers@quorvex.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for its target (cmake/toolchain-*.cmake), not
# for the machine that builds it.
if(QUORVEX_CROSS_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUORVEX_CROSS_ARCH})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The completion file does nothing without bash's completion framework.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "write one message into the message file of every bulletin-board user")
file(READ ${PROJECT_SOURCE_DIR}/doc/description CPACK_PACKAGE_DESCRIPTION)
include(CPack)
