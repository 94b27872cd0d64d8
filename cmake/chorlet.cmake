# Project-wide build helpers.

set(CHORLET_WARNINGS -Wall -Wextra)
# Only the project's own code: the third-party headers (wxWidgets, GLib, SDL,
# GoogleTest) come in as system headers and keep their warnings to themselves.
if(CHORLET_WERROR)
  list(APPEND CHORLET_WARNINGS -Werror)
endif()

if(CHORLET_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CHORLET_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CHORLET_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CHORLET_SANITIZE must be empty, address or thread")
endif()

# Fuzzing builds (clang only): every library gets libFuzzer's coverage and the
# sanitizers; only the harnesses in fuzz/ link the fuzzer's own main.
if(CHORLET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CHORLET_FUZZ needs clang: CC=clang-14 CXX=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# chorlet_add_library(NAME SOURCES... [LIBS libs...] [PUBLIC_LIBS libs...])
# A module library whose headers are included as "folder/header.h" from the top.
function(chorlet_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CHORLET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
endfunction()

# chorlet_add_executable(NAME SOURCES... [LIBS libs...])
function(chorlet_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CHORLET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# chorlet_add_isolated_test(NAME name [DISPLAY] [BUS] COMMAND program args...)
# A test that runs on its own (tests/isolate.sh): a scratch home, state,
# config, cache, runtime and temporary folder, all removed when it ends; with
# DISPLAY an X server of its own, with BUS a session bus of its own. So tests
# run side by side under ctest -j without an outer xvfb-run and never reach the
# developer's desktop, session bus or kept playlist. The environment carries
# SDL's dummy sound driver and CHORLET_SOURCE_DIR; set_tests_properties may add
# more (ENVIRONMENT, LABELS, TIMEOUT) as for any test.
function(chorlet_add_isolated_test)
  cmake_parse_arguments(ARG "DISPLAY;BUS" "NAME" "COMMAND" ${ARGN})
  set(isolation)
  if(ARG_DISPLAY)
    list(APPEND isolation --display)
  endif()
  if(ARG_BUS)
    list(APPEND isolation --bus)
  endif()
  add_test(NAME ${ARG_NAME} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/isolate.sh ${isolation} -- ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;CHORLET_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# chorlet_add_test(NAME SOURCES... [LIBS libs...] [GUI] [DEFINITIONS defs...]
#                  [DEPENDS targets...] [TIMEOUT seconds])
# One GoogleTest program registered with CTest, run on its own (see
# chorlet_add_isolated_test). GUI tests carry the label "gui" and get a
# display and a session bus of their own. DEPENDS names targets the test runs
# or reads at run time (programs, generated data).
function(chorlet_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${CHORLET_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  if(ARG_GUI)
    chorlet_add_isolated_test(NAME ${name} DISPLAY BUS COMMAND $<TARGET_FILE:${name}>)
  else()
    chorlet_add_isolated_test(NAME ${name} COMMAND $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # A window test that waits for something that never comes fails after ten
  # minutes (time enough under the sanitizers) instead of stalling the run.
  if(NOT ARG_TIMEOUT AND ARG_GUI)
    set(ARG_TIMEOUT 600)
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_GUI)
    set_tests_properties(${name} PROPERTIES LABELS gui)
    # The desktop libraries are not built with the sanitizers; their own
    # start-up leaks and unseen synchronisation are kept out of the reports.
    if(CHORLET_SANITIZE STREQUAL "address")
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/app_gui_lsan.supp")
    elseif(CHORLET_SANITIZE STREQUAL "thread")
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/app_gui_tsan.supp:detect_deadlocks=0")
    endif()
  endif()
endfunction()

# chorlet_add_benchmark(NAME SOURCES... [LIBS libs...] [DEFINITIONS defs...]
#                       [DEPENDS targets...])
# DEPENDS names targets the benchmark runs at run time (programs).
function(chorlet_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${CHORLET_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()

# libsndfile writes the exported WAV, FLAC, Ogg Vorbis, MP3 and Opus files;
# libsoxr converts their rate, libebur128 measures their loudness, TagLib
# writes the tags libsndfile cannot.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET GLOBAL soxr)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET GLOBAL libebur128)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET GLOBAL taglib)

# chorlet_wx: wxWidgets as the window libraries use it (GTK 3 build, Unicode),
# one target that carries its include folders, definitions, flags and libraries.
if(CHORLET_GUI)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS aui core base)
  add_library(chorlet_wx INTERFACE)
  target_include_directories(chorlet_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(chorlet_wx INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(chorlet_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(chorlet_wx INTERFACE ${wxWidgets_LIBRARIES})
endif()
