# Guide, reminders, watch history and search window tests against the test panel;
# screenshots go to the build's screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
add_executable(guide_window_host ${CMAKE_CURRENT_LIST_DIR}/guide_window_host.cpp)
target_link_libraries(guide_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(guide_window_host test_panel)
endif()
foreach(mode epg reminder history search)
  lunor_window_test(window.guide_${mode} COMMAND guide_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
endforeach()
