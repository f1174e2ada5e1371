# Discover window tests: the landing screen and its rails in a real window against the
# test panel; screenshots go to the build's screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
add_executable(discover_window_host ${CMAKE_CURRENT_LIST_DIR}/discover_window_host.cpp)
target_link_libraries(discover_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(discover_window_host test_panel)
endif()
foreach(mode empty bar rail walk)
  lunor_window_test(window.discover_${mode} COMMAND discover_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
endforeach()
