# Channel preview window tests: the preview tile in Home and the phone channel preview
# against the test panel with the demo account limited to one live stream;
# screenshots go to the build's screenshots folder.
add_executable(preview_window_host ${CMAKE_CURRENT_LIST_DIR}/preview_window_host.cpp)
target_link_libraries(preview_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(preview_window_host test_panel)
endif()
foreach(mode home portrait)
  add_test(NAME window.preview_${mode} COMMAND preview_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window.preview_${mode} PROPERTIES LABELS window TIMEOUT 300)
endforeach()
