# JUCE 7.0.5's VST3 wrapper trusts the host where the plug-in never gets a say, and the
# VST3 is built from a copy of it with juce_VST3_Wrapper.patch applied:
# - It appends data of its own (the host's bypass) to the plug-in's state and reads it
#   back from whatever the host hands in: a size field past the block crashed the host,
#   a deep tree overflowed its stack, a huge count never ended. The size is checked
#   against the block, and the tree is read only when it is byte for byte what the
#   wrapper writes.
# - It copies each block into buffers sized for the longest block the host set up: a
#   longer block wrote past them. A longer block is processed in pieces no longer than
#   that, each a view of the host's channels; a negative length processes nothing, and
#   a set-up length past any real block prepares for the longest there is.
#
# The hashes of the two files the patch was made for (cmake/CindergateJucePatch.cmake).
set(CG_JUCE_VST3_CLIENT_SHA256 7e14545b45492a7c203f376489d08205ee14b436a64172abf0eb12074abdc216)
set(CG_JUCE_VST3_WRAPPER_SHA256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9)

include(CindergateJucePatch)

# cg_patch_juce_vst3_client(): called in the folder whose target builds the VST3.
function(cg_patch_juce_vst3_client)
  # The client compiles every format's source file, each empty unless its format is built.
  cg_juce_patched_copy(TARGET juce_audio_plugin_client_VST3 UNIT juce_audio_plugin_client_VST3.cpp
    INNER VST3/juce_VST3_Wrapper.cpp PATCH ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce_VST3_Wrapper.patch
    UNIT_SHA256 ${CG_JUCE_VST3_CLIENT_SHA256} INNER_SHA256 ${CG_JUCE_VST3_WRAPPER_SHA256}
    WORK ${CMAKE_BINARY_DIR}/juce_vst3_client HASHES_IN ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    WHY "keeps a crafted host state or a block longer than set up from crashing or hanging the host"
    COPY_VAR copy MODULE_DIR_VAR client_dir)
  # The wrapper's own relative includes are found in the framework's folder.
  set_source_files_properties(${copy} PROPERTIES COMPILE_OPTIONS "-iquote;${client_dir}/VST3")
endfunction()
