# Guide, reminders, watch history and search window tests against the test panel;
# screenshots go to the build's screenshots folder.
add_executable(guide_window_host ${CMAKE_CURRENT_LIST_DIR}/guide_window_host.cpp)
target_link_libraries(guide_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(guide_window_host test_panel)
endif()
foreach(mode epg reminder history search)
  add_test(NAME window.guide_${mode} COMMAND guide_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window.guide_${mode} PROPERTIES LABELS window TIMEOUT 300)
endforeach()
