set(RES ${CMAKE_CURRENT_BINARY_DIR}/res)
set(DRAWINGS ${CMAKE_CURRENT_SOURCE_DIR}/images/drawings)
set(DEJAVU_DIR /usr/share/fonts/truetype/dejavu)
set(LABEL_FONT ${DEJAVU_DIR}/DejaVuSans.ttf)
file(MAKE_DIRECTORY ${RES}/keyboards ${RES}/images/Buttons ${RES}/sounds ${RES}/firmware ${RES}/licences
     ${CMAKE_CURRENT_BINARY_DIR}/drawings)

# Built-in layouts and controller pictures, from one table.
set(CONTROLLER_PICTURES minimalist GetChannels nvidia nvidia_gen2 ps4 us101 boxee kodi
    Vyrel-windowsmedia windowsmedia media_keys firetv xbox vyrel_te)
list(TRANSFORM CONTROLLER_PICTURES PREPEND ${RES}/images/ OUTPUT_VARIABLE picture_files)
list(TRANSFORM picture_files APPEND .svg)
add_custom_command(
  OUTPUT ${RES}/keyboards/default.xml ${picture_files}
  COMMAND ${VYREL_RUN_BUILT} $<TARGET_FILE:layout_gen> ${RES}/keyboards ${RES}/images ${LABEL_FONT}
  DEPENDS layout_gen ${LABEL_FONT}
  COMMENT "Generating the built-in controller layouts and pictures")

# A contact sheet of every controller, dark and with every key lit:
# cmake --build build/release --target contact-sheet  (writes build/release/contact_sheet.png)
add_custom_target(contact-sheet
  COMMAND ${VYREL_RUN_BUILT} $<TARGET_FILE:contact_sheet> ${RES}/keyboards/default.xml ${RES}/images ${CMAKE_BINARY_DIR}/contact_sheet.png
  DEPENDS ${RES}/keyboards/default.xml ${picture_files}
  COMMENT "Writing ${CMAKE_BINARY_DIR}/contact_sheet.png")

# Program images: our drawings rendered to PNG. The button, indicator and
# arrow drawings share one template each.
function(gui_variant template out)
  cmake_parse_arguments(V "" "" "SET" ${ARGN})
  while(V_SET)
    list(POP_FRONT V_SET name value)
    set(${name} "${value}")
  endwhile()
  configure_file(${DRAWINGS}/${template} ${CMAKE_CURRENT_BINARY_DIR}/drawings/${out} @ONLY)
endfunction()
foreach(kind go erase stop)
  string(TOUPPER ${kind} LABEL)
  gui_variant(button.svg.in ${kind}ButtonGray.svg
              SET LABEL ${LABEL} TOP "#5b616a" BOTTOM "#2f3338" RIM "#80868f" TEXT "#d7dbe0")
  gui_variant(button.svg.in ${kind}ButtonGreen.svg
              SET LABEL ${LABEL} TOP "#6fd66a" BOTTOM "#23892c" RIM "#a9f0a4" TEXT "#ffffff")
endforeach()
gui_variant(indicator.svg.in bottom_connected.svg SET LED "#4de05a" GLOW "#4de05a" GLOW_OPACITY "0.45")
gui_variant(indicator.svg.in bottom_disconnected.svg SET LED "#6a2a2a" GLOW "#000000" GLOW_OPACITY "0")
gui_variant(arrow.svg.in right_arrow.svg SET POINTS "16,10 34,24 16,38")
gui_variant(arrow.svg.in left_arrow.svg SET POINTS "32,10 14,24 32,38")

set(png_files "")
function(gui_png drawing out width height)
  add_custom_command(
    OUTPUT ${RES}/images/${out}
    COMMAND ${VYREL_RUN_BUILT} $<TARGET_FILE:svg_render> ${drawing} ${RES}/images/${out} ${width} ${height}
            ${DEJAVU_DIR}/DejaVuSans.ttf ${DEJAVU_DIR}/DejaVuSans-Bold.ttf
    DEPENDS svg_render ${drawing}
    COMMENT "Rendering ${out}")
  set(png_files ${png_files} ${RES}/images/${out} PARENT_SCOPE)
endfunction()
set(GEN_DRAWINGS ${CMAKE_CURRENT_BINARY_DIR}/drawings)
gui_png(${DRAWINGS}/keyboard_back.svg keyboard_back.png 801 571)
gui_png(${DRAWINGS}/keyboard_back.svg main_image.png 801 571)
gui_png(${DRAWINGS}/keypad_back.svg keypad_back.png 400 300)
gui_png(${DRAWINGS}/text_box.svg TextBox.png 601 71)
gui_png(${GEN_DRAWINGS}/bottom_connected.svg bottom_connected.png 91 71)
gui_png(${GEN_DRAWINGS}/bottom_disconnected.svg bottom_disconnected.png 91 71)
gui_png(${DRAWINGS}/exclamation.svg exclamation.png 64 64)
gui_png(${DRAWINGS}/logo.svg logo-small.png 64 64)
gui_png(${DRAWINGS}/logo.svg Logo.png 256 256)
gui_png(${GEN_DRAWINGS}/left_arrow.svg left_arrow.png 48 48)
gui_png(${GEN_DRAWINGS}/right_arrow.svg right_arrow.png 48 48)
foreach(kind go erase stop)
  foreach(colour Gray Green)
    gui_png(${GEN_DRAWINGS}/${kind}Button${colour}.svg Buttons/${kind}Button${colour}.png 90 61)
  endforeach()
endforeach()

# Sounds, generated.
add_custom_command(
  OUTPUT ${RES}/sounds/click.wav ${RES}/images/Buttons/airhorn.wav
  COMMAND ${VYREL_RUN_BUILT} $<TARGET_FILE:wav_gen> click ${RES}/sounds/click.wav
  COMMAND ${VYREL_RUN_BUILT} $<TARGET_FILE:wav_gen> airhorn ${RES}/images/Buttons/airhorn.wav
  DEPENDS wav_gen
  COMMENT "Generating sounds")

# Fonts and their licences, copied from the installed Debian packages.
# The application font resource "DroidSans.ttf" is Open Sans.
set(font_copies
    /usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf ${RES}/firmware/DroidSans.ttf
    ${DEJAVU_DIR}/DejaVuSans.ttf ${RES}/firmware/DejaVuSans.ttf
    /usr/share/doc/fonts-open-sans/copyright ${RES}/licences/fonts-open-sans.copyright
    /usr/share/common-licenses/Apache-2.0 ${RES}/licences/Apache-2.0
    /usr/share/doc/fonts-dejavu-core/copyright ${RES}/licences/fonts-dejavu-core.copyright)
set(font_files "")
while(font_copies)
  list(POP_FRONT font_copies from to)
  add_custom_command(OUTPUT ${to} COMMAND ${CMAKE_COMMAND} -E copy ${from} ${to} DEPENDS ${from})
  list(APPEND font_files ${to})
endwhile()

# Resource trees.
set(SRC ${CMAKE_CURRENT_SOURCE_DIR})
set(qrc_files "")
foreach(tree images keyboards sounds fonts)
  configure_file(${SRC}/${tree}.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/${tree}.qrc @ONLY)
  list(APPEND qrc_files ${CMAKE_CURRENT_BINARY_DIR}/${tree}.qrc)
endforeach()
qt5_add_resources(qrc_sources ${qrc_files})

add_library(gui_resources STATIC gui_resources.cpp ${qrc_sources})
target_include_directories(gui_resources PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(gui_resources PUBLIC Qt5::Core)
set_target_properties(gui_resources PROPERTIES GENERATED_DIR ${RES})
