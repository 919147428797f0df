# How a test program is declared: one call per program, so that a test folder's
# CMakeLists.txt lists its sources and little else.
include(GoogleTest)

# Every test that needs a display starts its own virtual one (on_display.sh).
find_program(CG_XVFB Xvfb REQUIRED)
set(CG_ON_DISPLAY ${CMAKE_CURRENT_LIST_DIR}/on_display.sh)

# cg_add_gtest(NAME <program> LABELS <label>... SOURCES <file>...
#              [LINK <target>...]       what the program links (default: cg_plugin_test_base,
#                                       the shared plug-in code with the test support folder)
#              [INCLUDES <folder>...]   besides the calling folder
#              [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value>]
#              [SKIP <gtest filter>]    cases left out of the discovered tests (they run on
#                                       a display through cg_add_display_test)
#              [RUN_AS <test name>]     one CTest test running the whole program instead of
#                                       one per case
#              [NO_DISCOVERY])          no CTest test: cg_add_display_test runs the program
#
# Each case found in the program becomes a CTest test of its own name (Suite.Case).
function(cg_add_gtest)
  cmake_parse_arguments(PARSE_ARGV 0 arg "NO_DISCOVERY" "NAME;TIMEOUT;SKIP;RUN_AS;ENVIRONMENT"
                        "LABELS;SOURCES;LINK;INCLUDES")
  if(NOT arg_NAME OR NOT arg_SOURCES OR NOT arg_LABELS)
    message(FATAL_ERROR "cg_add_gtest needs NAME, LABELS and SOURCES")
  endif()
  if(NOT arg_LINK)
    set(arg_LINK cg_plugin_test_base)
  endif()

  add_executable(${arg_NAME} ${arg_SOURCES})
  set_property(GLOBAL APPEND PROPERTY CG_TEST_PROGRAMS ${arg_NAME})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LINK} GTest::gtest)
  target_include_directories(${arg_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${arg_INCLUDES})

  set(props LABELS "${arg_LABELS}")
  if(arg_TIMEOUT)
    list(APPEND props TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()

  if(arg_RUN_AS)
    add_test(NAME ${arg_RUN_AS} COMMAND ${arg_NAME})
    set_tests_properties(${arg_RUN_AS} PROPERTIES ${props})
  elseif(NOT arg_NO_DISCOVERY)
    set(filter)
    if(arg_SKIP)
      set(filter TEST_FILTER "-${arg_SKIP}")
    endif()
    gtest_discover_tests(${arg_NAME} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${props})
  endif()
endfunction()

# cg_add_display_test(NAME <test> LABELS <label>... COMMAND <command>...
#                     SCREEN <width>x<height>     the size of its virtual display
#                     [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value>...]
#                     [PROPERTIES <property> <value>...])
#
# Each test runs on a display of its own (cmake/on_display.sh), so these tests run in
# parallel with each other and with the rest.
function(cg_add_display_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;SCREEN;TIMEOUT" "LABELS;COMMAND;ENVIRONMENT;PROPERTIES")
  if(NOT arg_NAME OR NOT arg_COMMAND OR NOT arg_LABELS OR NOT arg_SCREEN)
    message(FATAL_ERROR "cg_add_display_test needs NAME, LABELS, SCREEN and COMMAND")
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${CG_ON_DISPLAY} ${arg_SCREEN} ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  if(arg_TIMEOUT)
    set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_ENVIRONMENT)
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${arg_NAME} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()

# Every C++ source of the project passes Debian's clang-format unchanged: the plug-in's
# style from the top .clang-format, the installer's from its own.
find_program(CG_CLANG_FORMAT clang-format REQUIRED)
add_test(NAME formatting
  COMMAND ${CMAKE_COMMAND} -DCLANG_FORMAT=${CG_CLANG_FORMAT} -DROOT=${PROJECT_SOURCE_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckFormat.cmake)
set_tests_properties(formatting PROPERTIES LABELS format TIMEOUT 300)
