if(NOT TARGET chorlet-render OR NOT TARGET chorlet_writers)
  return()
endif()
chorlet_add_test(test_chorlet_render
  SOURCES test_chorlet_render.cpp fixture_builder.cpp
  LIBS chorlet_engine chorlet_writers PkgConfig::SNDFILE)
target_compile_definitions(test_chorlet_render PRIVATE CHORLET_RENDER="$<TARGET_FILE:chorlet-render>")
add_dependencies(test_chorlet_render chorlet-render)
