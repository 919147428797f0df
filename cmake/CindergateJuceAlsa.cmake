# JUCE's ALSA device closes its handles from the closing thread when its audio thread has
# not left its loop within 400 ms (JUCE 7.0.5, juce_linux_ALSA.cpp, ALSAThread::close):
# the audio thread, starved on a busy machine or held in its I/O, then goes on with a freed
# handle or a null one, and the program aborts while it quits or changes its device.
# After 6 s it kills the thread, which aborts the program inside JUCE's catch (...).
# Every build of JUCE compiles the devices module from a copy with juce_linux_ALSA.patch
# applied: the handles are closed only once the audio thread has ended, a thread held in
# its I/O is woken through ALSA's abort (snd_pcm_abort and a signal to that thread), and a
# thread still held after 6 s is never killed: it keeps its object and handles to the end.
#
# The hashes of the two files the patch was made for (cmake/CindergateJucePatch.cmake).
set(CG_JUCE_AUDIO_DEVICES_SHA256 f34a5552776327bb3caf2b09469dc08e3b13c9a05159377a0dc46e9808ee30e8)
set(CG_JUCE_ALSA_SHA256 c460218289a441f02de221297cd36e1bf38a73dfe7de836efc05bc3212b58ce8)

include(CindergateJucePatch)

# cg_patch_juce_alsa(): called once, before any library compiles the JUCE modules.
function(cg_patch_juce_alsa)
  cg_juce_patched_copy(TARGET juce_audio_devices UNIT juce_audio_devices.cpp
    INNER native/juce_linux_ALSA.cpp PATCH ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce_linux_ALSA.patch
    UNIT_SHA256 ${CG_JUCE_AUDIO_DEVICES_SHA256} INNER_SHA256 ${CG_JUCE_ALSA_SHA256}
    WORK ${CMAKE_BINARY_DIR}/juce_audio_devices_alsa HASHES_IN ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    WHY "keeps the audio thread from using a closed device handle, which aborts the program"
    COPY_VAR copy MODULE_DIR_VAR module_dir)
  # Its other relative includes are found in the framework's folder (cg_juce_alsa_source_options).
  set_property(GLOBAL PROPERTY CG_JUCE_ALSA_COPY ${copy})
  set_property(GLOBAL PROPERTY CG_JUCE_ALSA_MODULE_DIR ${module_dir})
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
