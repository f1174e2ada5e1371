# Film browser and series window tests: the application root against the test panel
# (60 films, 8 series) with the real player; screenshots go to the build's screenshots
# folder.
add_executable(films_window_host ${CMAKE_CURRENT_LIST_DIR}/films_window_host.cpp)
target_link_libraries(films_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(films_window_host test_panel)
endif()
foreach(mode browser series phone)
  add_test(NAME window.films_${mode} COMMAND films_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window.films_${mode} PROPERTIES LABELS window TIMEOUT 300)
endforeach()
