# The JUCE settings of the plug-in code and the libraries that compile the JUCE modules
# once for everything that agrees with them: the plug-in (VST3 and standalone), the
# tests and benchmarks, the picture generator and the host test. Only two builds differ
# for a reason: ThreadSanitizer (its own instrumented copy) and the host test's audio
# processors module (VST3 hosting, which the plug-in must not carry).

# The modules the plug-in uses; their dependencies come with them.
set(CG_JUCE_MODULES juce_audio_utils juce_dsp)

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

# cg_add_juce_library(<name> [DEFINITIONS <def>...] [OPTIONS <flag>...]): a static
# library of the modules compiled with the settings above (and the given extras). What
# links it gets the settings, the modules' headers and the system libraries they need.
function(cg_add_juce_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEFINITIONS;OPTIONS")
  add_library(${name} STATIC)
  target_link_libraries(${name}
    PRIVATE ${CG_JUCE_MODULES}
    PUBLIC PkgConfig::CG_CODECS juce::pkgconfig_JUCE_CURL_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
  target_compile_definitions(${name} PUBLIC ${CG_JUCE_SETTINGS} PRIVATE ${arg_DEFINITIONS})
  target_compile_options(${name} PRIVATE ${arg_OPTIONS})
  cg_juce_headers(${name} INTERFACE ${CG_JUCE_MODULES})
endfunction()

# The plug-in's JUCE: compiled with the definitions juce_add_plugin gives the shared code
# (the plug-in's name, the formats built), as the modules were when the shared code
# compiled them itself, and with its visibility. The objects carry both machine code and
# link-time optimisation data: the VST3 and the standalone program are optimised whole
# at their link, while the tests and the tools link the machine code and skip that step
# (cg_no_lto).
function(cg_add_plugin_juce_library name plugin)
  get_target_property(plugin_definitions ${plugin} COMPILE_DEFINITIONS)
  cg_add_juce_library(${name} DEFINITIONS ${plugin_definitions}
                      OPTIONS $<$<CONFIG:Release>:-flto> $<$<CONFIG:Release>:-ffat-lto-objects>)
  target_link_libraries(${name} PUBLIC juce::juce_recommended_config_flags)
  get_target_property(pic ${plugin} POSITION_INDEPENDENT_CODE)
  get_target_property(inlines_hidden ${plugin} VISIBILITY_INLINES_HIDDEN)
  get_target_property(c_visibility ${plugin} C_VISIBILITY_PRESET)
  get_target_property(cxx_visibility ${plugin} CXX_VISIBILITY_PRESET)
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ${pic}
    VISIBILITY_INLINES_HIDDEN ${inlines_hidden}
    C_VISIBILITY_PRESET ${c_visibility}
    CXX_VISIBILITY_PRESET ${cxx_visibility})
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
