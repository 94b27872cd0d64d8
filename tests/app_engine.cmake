# The engine tests build their songs with the file writers of tools/.
if(NOT TARGET chorlet_engine OR NOT TARGET chorlet_writers)
  return()
endif()
chorlet_add_test(test_block_renderer SOURCES test_block_renderer.cpp fixture_builder.cpp
  LIBS chorlet_engine chorlet_writers)
chorlet_add_test(test_song_player SOURCES test_song_player.cpp fixture_builder.cpp
  LIBS chorlet_engine chorlet_writers)
chorlet_add_test(test_song_info SOURCES test_song_info.cpp fixture_builder.cpp
  LIBS chorlet_engine chorlet_writers)
chorlet_add_test(test_data_paths SOURCES test_data_paths.cpp fixture_builder.cpp
  LIBS chorlet_engine chorlet_writers)
