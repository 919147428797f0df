# Fails, naming the program and the symbol, when a shipped program carries what only the
# tests may use: the update server address as a variable anything could set (a static
# inside CGAPE::updateServerBase), or the help pages' wait for their worker.
# cmake -DNM=<program> -DPROGRAMS=<file>[,<file>...] -P CheckShippedHooks.cmake
string(REPLACE "," ";" programs "${PROGRAMS}")
set(hooks "CGAPE::updateServerBase()::" "HelpPages::waitUntilIdle" "HelpPagesProbe" "PresetLibraryProbe")
set(failed FALSE)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${NM} -C ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${program}: ${error}")
  endif()
  # A program without a symbol table would pass without being looked at.
  string(FIND "${symbols}" "CGAPE::performUpdateCheck" listed)
  if(listed EQUAL -1)
    message(FATAL_ERROR "${program} lists no symbols of the editor: nothing can be checked")
  endif()
  foreach(hook IN LISTS hooks)
    string(FIND "${symbols}" "${hook}" found)
    if(NOT found EQUAL -1)
      message(SEND_ERROR "${program} holds ${hook}")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "a shipped program holds a test hook")
endif()
