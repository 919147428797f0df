# Fails, naming the program and the symbol, when a shipped program carries what only the
# tests may use: the update server address as a variable anything could set (a static
# inside CGAPE::updateServerBase), the help pages' wait for their worker, or the installer's
# hooks that make a step of an install fail or watch the payload being measured.
# cmake -DNM=<program> -DPROGRAMS=<file>[,<file>...] [-DLISTED=<symbol>] -P CheckShippedHooks.cmake
# LISTED is a symbol every program checked must list (the editor's by default).
string(REPLACE "," ";" programs "${PROGRAMS}")
if(NOT DEFINED LISTED)
  set(LISTED "CGAPE::performUpdateCheck")
endif()
set(hooks "CGAPE::updateServerBase()::" "HelpPages::waitUntilIdle" "HelpPagesProbe" "PresetLibraryProbe"
          "installer::set_walk_hook" "installer::set_fault_hook" "walk_hook" "fault_hook")
set(failed FALSE)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${NM} -C ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${program}: ${error}")
  endif()
  # A program without a symbol table would pass without being looked at.
  string(FIND "${symbols}" "${LISTED}" listed)
  if(listed EQUAL -1)
    message(FATAL_ERROR "${program} does not list ${LISTED}: nothing can be checked")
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
