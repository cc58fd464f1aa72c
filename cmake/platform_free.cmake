# The layers above the host know no platform: a conditional on a platform's
# macro in one of their files stops the build, naming it.
#   cmake -DSOURCE_DIRS="dir;dir" -P cmake/platform_free.cmake   (or include it)
include(${CMAKE_CURRENT_LIST_DIR}/source_scan.cmake)
function(quorvex_platform_free dirs)
  quorvex_refuse_lines("${dirs}"
    "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[ \t(!]*.*(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|__MINGW|_MSC_VER|__FreeBSD__|__CYGWIN__)"
    "" "A platform conditional outside host/ (the platform belongs in a host folder)")
endfunction()
if(CMAKE_SCRIPT_MODE_FILE AND SOURCE_DIRS)
  quorvex_platform_free("${SOURCE_DIRS}")
endif()
