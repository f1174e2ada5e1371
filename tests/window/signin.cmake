# Sign-in window tests: the sign-in screen, the QR screen and the parental PIN question
# in a real window against the test panel; screenshots go to the build's screenshots
# folder.
add_executable(signin_window_host ${CMAKE_CURRENT_LIST_DIR}/signin_window_host.cpp)
target_link_libraries(signin_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(signin_window_host test_panel)
endif()
foreach(mode login qr pin road)
  add_test(NAME window.signin_${mode} COMMAND signin_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window.signin_${mode} PROPERTIES LABELS window TIMEOUT 300)
endforeach()
