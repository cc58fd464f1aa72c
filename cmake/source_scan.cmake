# quorvex_refuse_lines("dir;dir" line-regex except-regex why): stops the
# build, naming every file and line, when a .cpp or .h below the folders
# (but those whose path matches except-regex, when it is not empty) has a
# line matching line-regex; `why` opens the message.
function(quorvex_refuse_lines dirs line_regex except_regex why)
  set(found "")
  foreach(dir ${dirs})
    file(GLOB_RECURSE files ${dir}/*.cpp ${dir}/*.h)
    if(except_regex)
      list(FILTER files EXCLUDE REGEX "${except_regex}")
    endif()
    foreach(file ${files})
      file(STRINGS ${file} lines REGEX "${line_regex}")
      if(lines)
        list(APPEND found "${file}: ${lines}")
      endif()
    endforeach()
  endforeach()
  if(found)
    string(JOIN "\n" text ${found})
    message(FATAL_ERROR "${why}:\n${text}")
  endif()
endfunction()
