# JUCE's VST3 wrapper appends data of its own (the host's bypass) to the plug-in's state,
# and reads it back from whatever the host hands in before the plug-in sees anything. JUCE
# 7.0.5 trusts what it finds there: a size field past the block crashes the host, a deep
# tree overflows its stack, a huge count never ends. The VST3 is built from a copy of the
# wrapper with juce_VST3_Wrapper.patch applied: the size is checked against the block,
# and the tree is read only when it is byte for byte what the wrapper writes.
#
# The patch was made for one version of the file. Configuring stops when the framework's
# files are not the ones it was made for: the patch must then be brought up to date
# (or dropped, where JUCE itself came to check these reads) and the hashes below renewed.
set(CG_JUCE_VST3_CLIENT_SHA256 7e14545b45492a7c203f376489d08205ee14b436a64172abf0eb12074abdc216)
set(CG_JUCE_VST3_WRAPPER_SHA256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9)

# cg_patch_juce_vst3_client(): called in the folder whose target builds the VST3.
function(cg_patch_juce_vst3_client)
  set(patch_file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce_VST3_Wrapper.patch)
  # The client compiles every format's source file, each empty unless its format is built.
  get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
  set(client ${sources})
  list(FILTER client INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
  list(LENGTH client count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "JUCE's VST3 client has not the one VST3 source file ${patch_file} "
                        "was made for (its sources: ${sources}); the patch must be brought up to date.")
  endif()
  get_filename_component(client_dir ${client} DIRECTORY)
  set(wrapper ${client_dir}/VST3/juce_VST3_Wrapper.cpp)

  foreach(pair "${client};${CG_JUCE_VST3_CLIENT_SHA256}" "${wrapper};${CG_JUCE_VST3_WRAPPER_SHA256}")
    list(GET pair 0 file)
    list(GET pair 1 expected)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "JUCE's ${file} is missing; ${patch_file} was made for it.")
    endif()
    file(SHA256 ${file} actual)
    if(NOT actual STREQUAL expected)
      message(FATAL_ERROR "JUCE's ${file} is not the file ${patch_file} was made for "
                          "(SHA-256 ${actual}, expected ${expected}). The patch keeps a crafted host "
                          "state from crashing or hanging the host: bring it up to date with this "
                          "JUCE and renew the hashes in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}.")
    endif()
  endforeach()

  find_program(CG_PATCH patch REQUIRED)
  set(work ${CMAKE_BINARY_DIR}/juce_vst3_client)
  file(REMOVE_RECURSE ${work}/staging)
  file(MAKE_DIRECTORY ${work}/staging/VST3)
  file(COPY_FILE ${wrapper} ${work}/staging/VST3/juce_VST3_Wrapper.cpp)
  execute_process(COMMAND ${CG_PATCH} -p1 --binary --forward --batch --no-backup-if-mismatch -i ${patch_file}
                  WORKING_DIRECTORY ${work}/staging
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${patch_file} does not apply to JUCE's ${wrapper}:\n${output}")
  endif()

  # Copied only when changed, so that configuring again compiles nothing again. The client's
  # source includes the wrapper beside it, the copy; the wrapper's own relative includes
  # are found in the framework's folder.
  set(copy ${work}/juce_audio_plugin_client)
  file(MAKE_DIRECTORY ${copy}/VST3)
  file(COPY_FILE ${work}/staging/VST3/juce_VST3_Wrapper.cpp ${copy}/VST3/juce_VST3_Wrapper.cpp ONLY_IF_DIFFERENT)
  file(COPY_FILE ${client} ${copy}/juce_audio_plugin_client_VST3.cpp ONLY_IF_DIFFERENT)
  file(REMOVE_RECURSE ${work}/staging)

  list(TRANSFORM sources REPLACE "^${client}$" ${copy}/juce_audio_plugin_client_VST3.cpp)
  set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${sources})
  set_source_files_properties(${copy}/juce_audio_plugin_client_VST3.cpp PROPERTIES
    COMPILE_OPTIONS "-iquote;${client_dir}/VST3")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${client} ${wrapper} ${patch_file})
endfunction()
