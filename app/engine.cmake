# The GUI-free playback engine: the player's loading sequence, the block ring
# with its renderer and callback logic, data-file lookup and the song texts.
# It plays through the chip, the driver, the formats and the Hangul decoder:
# a build narrowed to other modules leaves it out.
foreach(needed opl driver formats hangul)
  if(NOT needed IN_LIST CHORLET_MODULES)
    return()
  endif()
endforeach()
chorlet_add_library(chorlet_engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/block_renderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data_paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/song_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/song_player.cpp
  PUBLIC_LIBS chorlet_state chorlet_opl chorlet_driver chorlet_formats chorlet_hangul)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/data_paths.cpp PROPERTIES
  COMPILE_DEFINITIONS "CHORLET_DATA_DIR=\"${CHORLET_DATA_DIR}\"")
