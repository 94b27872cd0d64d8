# The driver and the sequencer against a plain model of their rules; with the
# engine built, whole songs through the player's ring as well.
if(TARGET chorlet_engine)
  chorlet_add_test(test_formats_review SOURCES test_formats_review.cpp
    LIBS chorlet_formats chorlet_fixtures chorlet_engine)
  target_compile_definitions(test_formats_review PRIVATE REVIEW_WITH_ENGINE=1)
else()
  chorlet_add_test(test_formats_review SOURCES test_formats_review.cpp LIBS chorlet_formats chorlet_fixtures)
endif()
