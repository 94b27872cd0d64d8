# Inputs the fuzzers found, kept as the smallest files that show each fault.
if(NOT TARGET chorlet_engine OR NOT TARGET chorlet_writers)
  return()
endif()
chorlet_add_test(test_regressions_app SOURCES test_regressions_app.cpp fixture_builder.cpp
  LIBS chorlet_engine chorlet_writers)
# The fault was a renderer that never returned: fail instead of hanging.
set_tests_properties(test_regressions_app PROPERTIES TIMEOUT 120)
