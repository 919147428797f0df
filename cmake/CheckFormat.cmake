# Fails, naming the files, when a C++ source would change under clang-format.
# cmake -DCLANG_FORMAT=<program> -DROOT=<source folder> -P CheckFormat.cmake
#
# In a git checkout the sources are the tracked files (so nothing generated or fetched
# is checked); otherwise every C++ file under the source folders.
set(patterns *.cpp *.h *.hpp *.c *.cc)
execute_process(COMMAND git -C ${ROOT} ls-files -- ${patterns}
                OUTPUT_VARIABLE tracked RESULT_VARIABLE git_result ERROR_QUIET)
if(git_result EQUAL 0 AND tracked)
  string(REGEX REPLACE "\n$" "" tracked "${tracked}")
  string(REPLACE "\n" ";" tracked "${tracked}")
  # A tracked file deleted in the working tree is no longer a source.
  set(files)
  foreach(file IN LISTS tracked)
    if(EXISTS ${ROOT}/${file})
      list(APPEND files ${file})
    endif()
  endforeach()
else()
  set(files)
  foreach(folder plugin tests bench tools installer)
    foreach(pattern IN LISTS patterns)
      file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${folder}/${pattern})
      list(APPEND files ${found})
    endforeach()
  endforeach()
  list(FILTER files EXCLUDE REGEX "(^|/)node_modules/")
endif()
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "No C++ sources found under ${ROOT}")
endif()

# clang-format --dry-run names every line it would change and still succeeds.
execute_process(COMMAND ${CLANG_FORMAT} --dry-run ${files} WORKING_DIRECTORY ${ROOT}
                ERROR_VARIABLE report RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format failed:\n${report}")
endif()
string(REGEX MATCHALL "[^\n]+: warning: code should be clang-formatted" hits "${report}")
set(unformatted)
foreach(hit IN LISTS hits)
  string(REGEX REPLACE ":[0-9]+:[0-9]+: warning: code should be clang-formatted$" "" file "${hit}")
  list(APPEND unformatted ${file})
endforeach()
list(REMOVE_DUPLICATES unformatted)
if(unformatted)
  list(JOIN unformatted "\n  " names)
  message(FATAL_ERROR "Not formatted (run clang-format -i on them):\n  ${names}")
endif()
message(STATUS "${count} C++ sources formatted")
