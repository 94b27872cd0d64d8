# The bank source, the score compiler and the generated demo data.
set(assets_definitions
  ASSET_SOURCE_DIR="${PROJECT_SOURCE_DIR}/assets"
  BUILT_DATA_DIR="${CHORLET_BUILD_DATA_DIR}")

chorlet_add_test(test_assets_bank SOURCES test_assets_bank.cpp LIBS chorlet_timbre_table chorlet_writers)
target_compile_definitions(test_assets_bank PRIVATE ${assets_definitions})

chorlet_add_test(test_assets_score SOURCES test_assets_score.cpp LIBS chorlet_score chorlet_timbre_table chorlet_writers)
target_compile_definitions(test_assets_score PRIVATE ${assets_definitions})

# The built bank and demo songs read back through the player's own loaders.
if(TARGET chorlet_formats AND TARGET chorlet_state)
  chorlet_add_test(test_assets_demo SOURCES test_assets_demo.cpp
    LIBS chorlet_formats chorlet_timbre_table chorlet_score chorlet_writers chorlet_state)
  target_compile_definitions(test_assets_demo PRIVATE ${assets_definitions})
  add_dependencies(test_assets_demo chorlet_standard_bank chorlet_demo_songs)
endif()

# Every instrument and the demo melody rendered through the chip and checked.
if(TARGET chorlet_sound_analysis)
  chorlet_add_test(test_assets_sound SOURCES test_assets_sound.cpp
    LIBS chorlet_sound_analysis chorlet_timbre_table chorlet_score chorlet_writers)
  target_compile_definitions(test_assets_sound PRIVATE ${assets_definitions})
  add_dependencies(test_assets_sound chorlet_standard_bank)
endif()
