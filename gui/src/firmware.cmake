# Firmware the built-in upgrade carries under ":/firmware/", in one of two
# resource libraries; a program links exactly one:
#   gui_firmware_placeholder  generated placeholder images and version texts
#                             (vyrel-gui-virtual and the tests)
#   gui_firmware              the images of VYREL_FIRMWARE_DIR; without it,
#                             the version texts only (vyrel-gui)
set(VYREL_FIRMWARE_DIR "" CACHE PATH "Folder with the firmware images vyrel-gui embeds")

set(FIRMWARE_IMAGES vyrel.bl.1.4.bin vyrel.bl.2.0.bin stage2.ossel.release.bin ossel.release.bin
    frint.release.bin pemby.release.bin marl1.release.bin)
set(FIRMWARE_VERSIONS version.txt version_v1.txt)

set(PLACEHOLDER_DIR ${RES}/firmware-placeholder)
file(MAKE_DIRECTORY ${PLACEHOLDER_DIR})
list(TRANSFORM FIRMWARE_IMAGES PREPEND ${PLACEHOLDER_DIR}/ OUTPUT_VARIABLE placeholder_files)
list(TRANSFORM FIRMWARE_VERSIONS PREPEND ${PLACEHOLDER_DIR}/ OUTPUT_VARIABLE placeholder_versions)
add_custom_command(
  OUTPUT ${placeholder_files} ${placeholder_versions}
  COMMAND ${VYREL_RUN_BUILT} $<TARGET_FILE:firmware_gen> ${PLACEHOLDER_DIR}
  DEPENDS firmware_gen
  COMMENT "Generating the placeholder firmware images")

# A resource library with folder/name under ":/firmware/name" for each
# name; its tree registers as "firmware" whichever files it holds.
function(firmware_library target folder)
  set(entries "")
  set(files "")
  foreach(name ${ARGN})
    string(APPEND entries "  <file alias=\"${name}\">${folder}/${name}</file>\n")
    list(APPEND files ${folder}/${name})
  endforeach()
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc)
  file(CONFIGURE OUTPUT ${qrc} CONTENT
       "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/firmware\">\n${entries}</qresource>\n</RCC>\n")
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/qrc_${target}.cpp)
  add_custom_command(OUTPUT ${cpp}
    COMMAND Qt5::rcc -name firmware -o ${cpp} ${qrc}
    DEPENDS ${qrc} ${files}
    COMMENT "Embedding the firmware of ${target}")
  add_library(${target} STATIC firmware_resources.cpp ${cpp})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt5::Core)
endfunction()

firmware_library(gui_firmware_placeholder ${PLACEHOLDER_DIR} ${FIRMWARE_IMAGES} ${FIRMWARE_VERSIONS})
set_target_properties(gui_firmware_placeholder PROPERTIES GENERATED_DIR ${PLACEHOLDER_DIR})

if(VYREL_FIRMWARE_DIR)
  set(missing "")
  foreach(name ${FIRMWARE_IMAGES} ${FIRMWARE_VERSIONS})
    if(NOT EXISTS ${VYREL_FIRMWARE_DIR}/${name})
      list(APPEND missing ${name})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "VYREL_FIRMWARE_DIR ${VYREL_FIRMWARE_DIR} lacks: ${missing}")
  endif()
  firmware_library(gui_firmware ${VYREL_FIRMWARE_DIR} ${FIRMWARE_IMAGES} ${FIRMWARE_VERSIONS})
else()
  firmware_library(gui_firmware ${PLACEHOLDER_DIR} ${FIRMWARE_VERSIONS})
endif()
