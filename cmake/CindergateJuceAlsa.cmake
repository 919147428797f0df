# JUCE's ALSA device closes its handles from the closing thread when its audio thread has
# not left its loop within 400 ms (JUCE 7.0.5, juce_linux_ALSA.cpp, ALSAThread::close):
# the audio thread, starved on a busy machine or held in its I/O, then goes on with a freed
# handle or a null one, and the program aborts while it quits or changes its device.
# Every build of JUCE compiles the devices module from a copy with juce_linux_ALSA.patch
# applied: the handles are closed only once the audio thread has ended, and a thread held
# in its I/O is woken through ALSA's abort (snd_pcm_abort and a signal to that thread).
#
# The patch was made for one version of the files. Configuring stops when the framework's
# files are not the ones it was made for: the patch must then be brought up to date
# (or dropped, where JUCE itself came to close the device safely) and the hashes below renewed.
set(CG_JUCE_AUDIO_DEVICES_SHA256 f34a5552776327bb3caf2b09469dc08e3b13c9a05159377a0dc46e9808ee30e8)
set(CG_JUCE_ALSA_SHA256 c460218289a441f02de221297cd36e1bf38a73dfe7de836efc05bc3212b58ce8)

# cg_patch_juce_alsa(): called once, before any library compiles the JUCE modules.
function(cg_patch_juce_alsa)
  set(patch_file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce_linux_ALSA.patch)
  get_target_property(sources juce_audio_devices INTERFACE_SOURCES)
  set(module ${sources})
  list(FILTER module INCLUDE REGEX "/juce_audio_devices\\.cpp$")
  list(LENGTH module count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "JUCE's audio devices module has not the one source file ${patch_file} "
                        "was made for (its sources: ${sources}); the patch must be brought up to date.")
  endif()
  get_filename_component(module_dir ${module} DIRECTORY)
  set(alsa ${module_dir}/native/juce_linux_ALSA.cpp)

  foreach(pair "${module};${CG_JUCE_AUDIO_DEVICES_SHA256}" "${alsa};${CG_JUCE_ALSA_SHA256}")
    list(GET pair 0 file)
    list(GET pair 1 expected)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "JUCE's ${file} is missing; ${patch_file} was made for it.")
    endif()
    file(SHA256 ${file} actual)
    if(NOT actual STREQUAL expected)
      message(FATAL_ERROR "JUCE's ${file} is not the file ${patch_file} was made for "
                          "(SHA-256 ${actual}, expected ${expected}). The patch keeps the audio thread "
                          "from using a closed device handle, which aborts the program: bring it up to "
                          "date with this JUCE and renew the hashes in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}.")
    endif()
  endforeach()

  find_program(CG_PATCH patch REQUIRED)
  set(work ${CMAKE_BINARY_DIR}/juce_audio_devices_alsa)
  file(REMOVE_RECURSE ${work}/staging)
  file(MAKE_DIRECTORY ${work}/staging/native)
  file(COPY_FILE ${alsa} ${work}/staging/native/juce_linux_ALSA.cpp)
  execute_process(COMMAND ${CG_PATCH} -p1 --binary --forward --batch --no-backup-if-mismatch -i ${patch_file}
                  WORKING_DIRECTORY ${work}/staging
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${patch_file} does not apply to JUCE's ${alsa}:\n${output}")
  endif()

  # Copied only when changed, so that configuring again compiles nothing again. The
  # module's source includes the ALSA file beside it, the copy; its other relative
  # includes are found in the framework's folder (cg_juce_alsa_source_options).
  set(copy ${work}/juce_audio_devices)
  file(MAKE_DIRECTORY ${copy}/native)
  file(COPY_FILE ${work}/staging/native/juce_linux_ALSA.cpp ${copy}/native/juce_linux_ALSA.cpp ONLY_IF_DIFFERENT)
  file(COPY_FILE ${module} ${copy}/juce_audio_devices.cpp ONLY_IF_DIFFERENT)
  file(REMOVE_RECURSE ${work}/staging)

  list(TRANSFORM sources REPLACE "^${module}$" ${copy}/juce_audio_devices.cpp)
  set_property(TARGET juce_audio_devices PROPERTY INTERFACE_SOURCES ${sources})
  set_property(GLOBAL PROPERTY CG_JUCE_ALSA_COPY ${copy}/juce_audio_devices.cpp)
  set_property(GLOBAL PROPERTY CG_JUCE_ALSA_MODULE_DIR ${module_dir})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module} ${alsa} ${patch_file})
endfunction()

# cg_juce_alsa_source_options(): in the folder of a library that compiles the patched
# copy (source file properties hold only in the folder that sets them).
function(cg_juce_alsa_source_options)
  get_property(copy GLOBAL PROPERTY CG_JUCE_ALSA_COPY)
  get_property(module_dir GLOBAL PROPERTY CG_JUCE_ALSA_MODULE_DIR)
  if(copy)
    set_source_files_properties(${copy} PROPERTIES COMPILE_OPTIONS "-iquote;${module_dir}")
  endif()
endfunction()
