# A JUCE source file compiled from a patched copy, for the few framework faults the
# program cannot avoid from its own side. A module's unit (the .cpp JUCE compiles, which
# includes the faulty file beside it) is copied into the build folder with the faulty
# file patched beside it, and the target compiles the copy instead.
#
# The patch was made for one version of the files. Configuring stops when the framework's
# files are not the ones it was made for: the patch must then be brought up to date (or
# dropped, where JUCE itself came to mend the fault) and the caller's hashes renewed.

# cg_juce_patched_copy(TARGET <juce module target> UNIT <unit's file name> INNER <faulty
#   file, relative to the unit's folder> PATCH <patch file> UNIT_SHA256 <hash>
#   INNER_SHA256 <hash> WORK <folder in the build> WHY <what the patch keeps from happening>
#   HASHES_IN <file holding the hashes> [COPY_VAR <var>] [MODULE_DIR_VAR <var>])
# The patch's paths start one folder above the faulty file's, as in `diff -u a/ b/` from the
# unit's folder. COPY_VAR receives the copied unit, MODULE_DIR_VAR the framework's folder of
# the module (for the copy's other relative includes).
function(cg_juce_patched_copy)
  cmake_parse_arguments(arg "" "TARGET;UNIT;INNER;PATCH;UNIT_SHA256;INNER_SHA256;WORK;WHY;HASHES_IN;COPY_VAR;MODULE_DIR_VAR" "" ${ARGN})
  get_target_property(sources ${arg_TARGET} INTERFACE_SOURCES)
  set(unit ${sources})
  string(REPLACE "." "\\." unit_pattern ${arg_UNIT})
  list(FILTER unit INCLUDE REGEX "/${unit_pattern}$")
  list(LENGTH unit count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "JUCE's ${arg_TARGET} has not the one source file ${arg_UNIT} that ${arg_PATCH} "
                        "was made for (its sources: ${sources}); the patch must be brought up to date.")
  endif()
  get_filename_component(module_dir ${unit} DIRECTORY)
  get_filename_component(module_name ${module_dir} NAME)
  set(inner ${module_dir}/${arg_INNER})

  foreach(pair "${unit};${arg_UNIT_SHA256}" "${inner};${arg_INNER_SHA256}")
    list(GET pair 0 file)
    list(GET pair 1 expected)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "JUCE's ${file} is missing; ${arg_PATCH} was made for it.")
    endif()
    file(SHA256 ${file} actual)
    if(NOT actual STREQUAL expected)
      message(FATAL_ERROR "JUCE's ${file} is not the file ${arg_PATCH} was made for "
                          "(SHA-256 ${actual}, expected ${expected}). The patch ${arg_WHY}: bring it up to "
                          "date with this JUCE and renew the hashes in ${arg_HASHES_IN}.")
    endif()
  endforeach()

  find_program(CG_PATCH patch REQUIRED)
  get_filename_component(inner_dir ${arg_INNER} DIRECTORY)
  set(staging ${arg_WORK}/staging)
  file(REMOVE_RECURSE ${staging})
  file(MAKE_DIRECTORY ${staging}/${inner_dir})
  file(COPY_FILE ${inner} ${staging}/${arg_INNER})
  execute_process(COMMAND ${CG_PATCH} -p1 --binary --forward --batch --no-backup-if-mismatch -i ${arg_PATCH}
                  WORKING_DIRECTORY ${staging}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_PATCH} does not apply to JUCE's ${inner}:\n${output}")
  endif()

  # Copied only when changed, so that configuring again compiles nothing again. The unit
  # includes the patched file beside it, the copy.
  set(copy ${arg_WORK}/${module_name})
  file(MAKE_DIRECTORY ${copy}/${inner_dir})
  file(COPY_FILE ${staging}/${arg_INNER} ${copy}/${arg_INNER} ONLY_IF_DIFFERENT)
  file(COPY_FILE ${unit} ${copy}/${arg_UNIT} ONLY_IF_DIFFERENT)
  file(REMOVE_RECURSE ${staging})

  list(TRANSFORM sources REPLACE "^${unit}$" ${copy}/${arg_UNIT})
  set_property(TARGET ${arg_TARGET} PROPERTY INTERFACE_SOURCES ${sources})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${unit} ${inner} ${arg_PATCH})
  if(arg_COPY_VAR)
    set(${arg_COPY_VAR} ${copy}/${arg_UNIT} PARENT_SCOPE)
  endif()
  if(arg_MODULE_DIR_VAR)
    set(${arg_MODULE_DIR_VAR} ${module_dir} PARENT_SCOPE)
  endif()
endfunction()
