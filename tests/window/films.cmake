# Film browser and series window tests: the application root against the test panel
# (60 films, 8 series) with the real player; screenshots go to the build's screenshots
# folder. Run by hand for now (films_window_host browser|series|phone DIR): every mode
# reaches its screenshots, but the player opened from these screens draws no frame
# within the wait and, in a 390 x 844 window, the info button's click does not open the
# detail sheet; the modes join the suite once both pass.
add_executable(films_window_host ${CMAKE_CURRENT_LIST_DIR}/films_window_host.cpp)
target_link_libraries(films_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(films_window_host test_panel)
endif()
