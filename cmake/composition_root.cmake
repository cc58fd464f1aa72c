# Only the composition root (app/main.cpp and the batch front end) wires the
# PC: every other file of the workflow reaches it through the screen
# toolkit. An include of a pc/ header in any other file of the folders given
# stops the build, naming it. (The include rules of the layers cannot say
# this: the toolkit's headers show the PC's to whoever includes them.)
#   cmake -DSOURCE_DIRS="dir;dir" "-DROOT_SOURCES=app/main.cpp;..." -P cmake/composition_root.cmake
#   (or include it)
include(${CMAKE_CURRENT_LIST_DIR}/source_scan.cmake)
function(quorvex_pc_wired_only_at_the_root dirs root_sources)
  set(roots "")
  foreach(source ${root_sources})
    string(REPLACE "." "\\." source "${source}")
    list(APPEND roots "${source}")
  endforeach()
  list(JOIN roots "|" roots)
  quorvex_refuse_lines("${dirs}" "^[ \t]*#[ \t]*include[ \t]*[\"<]pc/" "/(${roots})$"
    "A workflow file outside the composition root includes the PC (reach it through screen/)")
endfunction()
if(CMAKE_SCRIPT_MODE_FILE AND SOURCE_DIRS)
  quorvex_pc_wired_only_at_the_root("${SOURCE_DIRS}" "${ROOT_SOURCES}")
endif()
