# Home browser window tests: the application root in a real window against the test
# panel; screenshots go to the build's screenshots folder.
add_executable(home_window_host ${CMAKE_CURRENT_LIST_DIR}/home_window_host.cpp)
target_link_libraries(home_window_host PRIVATE test_support App Qt6::Quick Qt6::Test PkgConfig::SDL2)
if(TARGET test_panel)
  add_dependencies(home_window_host test_panel)
endif()
foreach(mode widgets landscape portrait)
  add_test(NAME window.home_${mode} COMMAND home_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window.home_${mode} PROPERTIES LABELS window TIMEOUT 300)
endforeach()
