# Configuration images and key-name tables (no USB).
add_library(vyrel_config STATIC
  ${CMAKE_CURRENT_LIST_DIR}/config_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translate_v1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translate_v2.cpp)
target_include_directories(vyrel_config PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vyrel_config PUBLIC wib_headers liblog libcrc)

# Firmware release notes.
add_library(vyrel_version_history STATIC ${CMAKE_CURRENT_LIST_DIR}/version_history.cpp)
target_include_directories(vyrel_version_history PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vyrel_version_history PUBLIC liblog libsemver)
