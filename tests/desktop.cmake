# The installed desktop player: metadata files that desktops and software
# centres read, an install into a scratch prefix started from elsewhere, the
# Debian package unpacked into a scratch root, media keys over a private
# session bus and the hand-over of a second start. Included from desktop/.
if(NOT TARGET chorlet OR NOT TARGET chorlet-render)
  return()
endif()

chorlet_add_test(test_single_instance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_single_instance.cpp
  LIBS chorlet_gui)

set(desktop_test_env "SDL_AUDIODRIVER=dummy;CHORLET_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

list(JOIN CHORLET_ICON_SIZES " " icon_sizes)
add_test(NAME desktop_files
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_install_files.sh
          ${PROJECT_SOURCE_DIR}/desktop ${CHORLET_ICON_DIR} $<TARGET_FILE:chorlet-render>
          "${icon_sizes}")
set_tests_properties(desktop_files PROPERTIES ENVIRONMENT "${desktop_test_env}")

# Each scenario installs into a prefix of its own, so they may run in parallel.
foreach(scenario IN ITEMS data fonts mpris second-start no-runtime no-bus)
  add_test(NAME desktop_install_${scenario}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_install_tree.sh ${CMAKE_BINARY_DIR} ${scenario})
  set_tests_properties(desktop_install_${scenario} PROPERTIES
    ENVIRONMENT "${desktop_test_env}" LABELS gui SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()

add_test(NAME desktop_package
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_install_package.sh ${CMAKE_BINARY_DIR})
set_tests_properties(desktop_package PROPERTIES
  ENVIRONMENT "${desktop_test_env}" SKIP_RETURN_CODE 77 TIMEOUT 600)

# The fixture builder (tests/formats.cmake) writes its songs with the writers.
if("formats" IN_LIST CHORLET_MODULES AND TARGET chorlet_writers)
  chorlet_add_test(test_mpris GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mpris.cpp ${CMAKE_CURRENT_LIST_DIR}/gui_test_support.cpp
    LIBS chorlet_gui chorlet_fixtures PkgConfig::GIO)
endif()
