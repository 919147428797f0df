# The JUCE settings of the plug-in code and the libraries that compile the JUCE modules
# once for everything that agrees with them: the plug-in (VST3 and standalone), the
# tests and benchmarks, the picture generator and the host test. Only two builds differ
# for a reason: ThreadSanitizer (its own instrumented copy) and the host test's audio
# processors module (VST3 hosting, which the plug-in must not carry).

# The modules the plug-in uses; their dependencies come with them.
set(CG_JUCE_MODULES juce_audio_utils juce_dsp)

# Every build of the modules closes an ALSA device safely (cmake/CindergateJuceAlsa.cmake).
include(CindergateJuceAlsa)
cg_patch_juce_alsa()

set(CG_JUCE_SETTINGS
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1)
# Debian's JUCE leaves the audio codecs to the system libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CG_CODECS REQUIRED IMPORTED_TARGET GLOBAL flac vorbis vorbisenc vorbisfile ogg)

# A test build counts JUCE's assertion messages (the GUI tests require none); a build
# without the tests keeps jassert silent, as JUCE's release default does.
if(CG_BUILD_TESTS)
  list(APPEND CG_JUCE_SETTINGS JUCE_LOG_ASSERTIONS=1)
endif()

# cg_juce_headers(<target> <scope> <module>...): the include folders and definitions a
# source that includes the modules' headers needs, without compiling the modules (which
# linking juce::<module> would do, since their sources come with them).
function(cg_juce_headers target scope)
  foreach(module IN LISTS ARGN)
    target_include_directories(${target} ${scope} $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} ${scope} $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
endfunction()

# cg_juce_closure(<out> <module>...): the modules with every JUCE module they depend on.
function(cg_juce_closure out)
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo module)
    if(module IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${module})
    get_target_property(deps ${module} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      if(TARGET ${dep})
        get_target_property(path ${dep} INTERFACE_JUCE_MODULE_PATH)
        if(path)
          list(APPEND todo ${dep})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# What the picture generator draws with. These modules make a library of their own,
# <name>_graphics, so that the generator, and the pictures every build of the plug-in
# code waits for, need not wait for the rest of JUCE to compile.
set(CG_JUCE_GRAPHICS_MODULES juce_graphics juce_data_structures)

# cg_add_juce_library(<name> [DEFINITIONS <def>...] [OPTIONS <flag>...]): a static
# library of the modules compiled with the settings above (and the given extras). What
# links it gets the settings, the modules' headers and the system libraries they need.
# The modules of CG_JUCE_GRAPHICS_MODULES are in <name>_graphics, which <name> links;
# both compile with the same settings, definitions and flags.
function(cg_add_juce_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEFINITIONS;OPTIONS")
  cg_juce_closure(all ${CG_JUCE_MODULES})
  cg_juce_closure(graphics ${CG_JUCE_GRAPHICS_MODULES})
  set(rest ${all})
  list(REMOVE_ITEM rest ${graphics})

  add_library(${name}_graphics STATIC)
  target_link_libraries(${name}_graphics
    PRIVATE ${CG_JUCE_GRAPHICS_MODULES}
    PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

  # The other modules' sources and system libraries, without their JUCE dependencies
  # (which would bring the graphics modules' sources again).
  add_library(${name} STATIC)
  foreach(module IN LISTS rest)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    get_target_property(libs ${module} INTERFACE_LINK_LIBRARIES)
    list(REMOVE_ITEM libs ${all})
    target_sources(${name} PRIVATE ${sources})
    target_link_libraries(${name} PRIVATE ${libs})
  endforeach()
  target_link_libraries(${name} PUBLIC ${name}_graphics PkgConfig::CG_CODECS)
  cg_juce_alsa_source_options()

  foreach(library ${name}_graphics ${name})
    target_compile_definitions(${library} PUBLIC ${CG_JUCE_SETTINGS} PRIVATE ${arg_DEFINITIONS})
    target_compile_options(${library} PRIVATE ${arg_OPTIONS})
    cg_juce_headers(${library} PRIVATE ${all})
    cg_juce_headers(${library} INTERFACE ${CG_JUCE_MODULES})
  endforeach()
endfunction()

# The modules the sound passes through, sample by sample: the plug-in's JUCE compiles
# them with link-time optimisation data beside the machine code, so that the VST3 and the
# standalone program can inline them into the plug-in's own processing (the filters'
# processSample, for one, is compiled in juce_dsp.cpp, not in its header).
set(CG_JUCE_SOUND_MODULES juce_core juce_audio_basics juce_dsp)

# The plug-in's JUCE: compiled with the definitions juce_add_plugin gives the shared code
# (the plug-in's name, the formats built), as the modules were when the shared code
# compiled them itself, and with its visibility. The VST3 and the standalone program are
# optimised whole at their link over the plug-in's code and the modules above; the other
# modules (the user interface, the devices, the file formats, the plug-in formats) are
# plain machine code, which keeps their compile and the deliverables' links short. The
# tests and the tools link the machine code of everything and skip that step (cg_no_lto).
function(cg_add_plugin_juce_library name plugin)
  get_target_property(plugin_definitions ${plugin} COMPILE_DEFINITIONS)
  cg_add_juce_library(${name} DEFINITIONS ${plugin_definitions})
  foreach(module IN LISTS CG_JUCE_SOUND_MODULES)
    get_target_property(sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
    set_source_files_properties(${sources} PROPERTIES
      COMPILE_OPTIONS "$<$<CONFIG:Release>:-flto>;$<$<CONFIG:Release>:-ffat-lto-objects>")
  endforeach()
  get_target_property(pic ${plugin} POSITION_INDEPENDENT_CODE)
  get_target_property(inlines_hidden ${plugin} VISIBILITY_INLINES_HIDDEN)
  get_target_property(c_visibility ${plugin} C_VISIBILITY_PRESET)
  get_target_property(cxx_visibility ${plugin} CXX_VISIBILITY_PRESET)
  foreach(library ${name}_graphics ${name})
    target_link_libraries(${library} PUBLIC juce::juce_recommended_config_flags)
    set_target_properties(${library} PROPERTIES
      POSITION_INDEPENDENT_CODE ${pic}
      VISIBILITY_INLINES_HIDDEN ${inlines_hidden}
      C_VISIBILITY_PRESET ${c_visibility}
      CXX_VISIBILITY_PRESET ${cxx_visibility})
  endforeach()
endfunction()

# cg_optimise_whole(<target>...): optimised whole at the link. -flto=auto runs the
# link-time code generation in parallel; the partitions, and so the code, are those of
# a serial run.
function(cg_optimise_whole)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-flto>)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-flto=auto>)
  endforeach()
endfunction()

# Linked by whatever links the plug-in's code or JUCE without optimising it whole.
add_library(cg_no_lto INTERFACE)
target_link_options(cg_no_lto INTERFACE $<$<CONFIG:Release>:-fno-lto>)
