# The embedded resources: pictures drawn by cg_resgen from the help texts and the two
# Debian fonts, then turned into the BinaryData table by juceaide. juce_add_binary_data
# cannot take files made during the build, hence the two custom steps. A changed help
# text, font or generator redraws everything; a build with nothing changed runs neither.

find_file(CG_DISPLAY_FONT Comfortaa-Bold.ttf PATHS /usr/share/fonts/truetype/comfortaa NO_DEFAULT_PATH)
find_file(CG_DIALOG_FONT JetBrainsMono-Regular.ttf PATHS /usr/share/fonts/truetype/jetbrains-mono NO_DEFAULT_PATH)
if(NOT CG_DISPLAY_FONT OR NOT CG_DIALOG_FONT)
  message(FATAL_ERROR "The interface fonts are missing (fonts-comfortaa, fonts-jetbrains-mono); run scripts/setup.sh first.")
endif()

set(CG_RES_DIR ${CMAKE_BINARY_DIR}/resources/files)
set(CG_BINARYDATA_DIR ${CMAKE_BINARY_DIR}/resources/BinaryData)
set(CG_HELP_DIR ${CMAKE_CURRENT_LIST_DIR}/help)

# The table's order: frames, icons, help pages, logos, sun and moon, then the fonts.
set(CG_RES_NAMES)
foreach(theme bgdark bglight bgpb)
  foreach(i RANGE 1 30)
    string(LENGTH "${i}" len)
    math(EXPR pad "4 - ${len}")
    string(REPEAT "0" ${pad} zeros)
    list(APPEND CG_RES_NAMES ${theme}_${zeros}${i}.png)
  endforeach()
endforeach()
foreach(i RANGE 1 60)
  string(LENGTH "${i}" len)
  math(EXPR pad "4 - ${len}")
  string(REPEAT "0" ${pad} zeros)
  list(APPEND CG_RES_NAMES can_${zeros}${i}.png)
endforeach()
list(APPEND CG_RES_NAMES dice.png edit.png eye.png file.png folder.png freeze.png gear.png
                         help1.png help2.png help3.png logo.png logo_alpha_clipped.png
                         moon.png sun.png font2.ttf font.ttf)

set(CG_RES_FILES)
set(CG_RES_LIST_CONTENT "")
foreach(name IN LISTS CG_RES_NAMES)
  list(APPEND CG_RES_FILES ${CG_RES_DIR}/${name})
  string(APPEND CG_RES_LIST_CONTENT "${CG_RES_DIR}/${name}\n")
endforeach()
# Rewritten only when its content changes, so reconfiguring alone embeds nothing again.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/resources/input_file_list CONTENT "${CG_RES_LIST_CONTENT}")

set(CG_HELP_TEXTS
  ${CG_HELP_DIR}/help1.txt
  ${CG_HELP_DIR}/help2.txt
  ${CG_HELP_DIR}/help3.txt)
cg_require_files_listed(${CG_HELP_DIR} *.txt ${CG_HELP_TEXTS})
add_custom_command(
  OUTPUT ${CG_RES_FILES}
  COMMAND cg_resgen ${CG_RES_DIR} ${CG_HELP_DIR} ${CG_DISPLAY_FONT} ${CG_DIALOG_FONT}
  DEPENDS cg_resgen ${CG_HELP_TEXTS} ${CG_DISPLAY_FONT} ${CG_DIALOG_FONT}
  COMMENT "Drawing the embedded pictures"
  VERBATIM)

list(LENGTH CG_RES_NAMES CG_RES_COUNT)
set(CG_BINARYDATA_SOURCES)
foreach(i RANGE 1 ${CG_RES_COUNT})
  list(APPEND CG_BINARYDATA_SOURCES ${CG_BINARYDATA_DIR}/BinaryData${i}.cpp)
endforeach()
add_custom_command(
  OUTPUT ${CG_BINARYDATA_SOURCES} ${CG_BINARYDATA_DIR}/BinaryData.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CG_BINARYDATA_DIR}
  COMMAND juce::juceaide binarydata BinaryData BinaryData.h ${CG_BINARYDATA_DIR} ${CMAKE_BINARY_DIR}/resources/input_file_list
  COMMAND ${CMAKE_COMMAND} -DFILE=${CG_BINARYDATA_DIR}/BinaryData1.cpp -P ${CMAKE_CURRENT_LIST_DIR}/GuardFilenameLookup.cmake
  DEPENDS ${CG_RES_FILES} ${CMAKE_BINARY_DIR}/resources/input_file_list ${CMAKE_CURRENT_LIST_DIR}/GuardFilenameLookup.cmake
  COMMENT "Embedding the resources"
  VERBATIM)

# Data only: kept out of link-time optimisation, which would only carry the bytes around.
add_library(CindergateResources STATIC ${CG_BINARYDATA_SOURCES})
target_include_directories(CindergateResources PUBLIC ${CG_BINARYDATA_DIR})
