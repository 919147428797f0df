# Sources are listed by hand, never globbed: a build compiles what its CMakeLists.txt says.
# These checks fail the configure step when a file on disk is missing from its list, which
# would otherwise be code nobody builds, a test that never runs or a page input whose change
# rebuilds nothing. Adding a file re-runs them (the search is a configure dependency).

# cg_require_files_listed(<folder> <pattern> <file>...): every file under the folder whose
# name matches the pattern is one of the files (absolute, or relative to the calling folder).
function(cg_require_files_listed folder pattern)
  set(listed)
  foreach(file IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND listed ${file})
  endforeach()
  cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  file(GLOB_RECURSE present CONFIGURE_DEPENDS ${folder}/${pattern})
  set(missing)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST listed)
      file(RELATIVE_PATH file ${PROJECT_SOURCE_DIR} ${file})
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " names)
    message(FATAL_ERROR "Files no build step uses; list them in their folder's CMakeLists.txt:\n  ${names}")
  endif()
endfunction()

# cg_require_listed(<folder> <target>...): every .cpp file under the folder is a source of
# one of the targets.
function(cg_require_listed folder)
  set(listed)
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
      list(APPEND listed ${source})
    endforeach()
  endforeach()
  cg_require_files_listed(${folder} *.cpp ${listed})
endfunction()
