# The driver and the sequencer against a plain model of their rules.
chorlet_add_test(test_formats_review SOURCES test_formats_review.cpp LIBS chorlet_formats chorlet_fixtures)
