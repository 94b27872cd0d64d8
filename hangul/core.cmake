# GUI-free Hangul: Johab <-> KS X 1001 conversion, UTF-8 decoding of titles,
# and the bitmap font set that composes syllables and builds line images.
chorlet_add_library(chorlet_hangul SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hangul_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hangul_code.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hangul_text.cpp)
target_sources(chorlet_hangul PRIVATE ${CMAKE_CURRENT_LIST_DIR}/hangul_font_set.cpp)
