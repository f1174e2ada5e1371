# Live channels window tests: the live channels screen against the test panel in a real
# window, landscape and portrait; screenshots go to the build's screenshots folder.
add_executable(live_window_host ${CMAKE_CURRENT_LIST_DIR}/live_window_host.cpp)
target_link_libraries(live_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(live_window_host test_panel)
endif()
foreach(mode landscape portrait)
  add_test(NAME window.live_${mode} COMMAND live_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window.live_${mode} PROPERTIES LABELS window TIMEOUT 300)
endforeach()
