# Account and settings window tests: "My account", the expiry notice, settings,
# parental controls, the hub and the sign-in links in a real window against the test
# panel; screenshots go to the build's screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
add_executable(account_window_host ${CMAKE_CURRENT_LIST_DIR}/account_window_host.cpp)
target_link_libraries(account_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(account_window_host test_panel)
endif()
foreach(mode account unsupported expiry settings parental parentalplay hub links qrscan pairing)
  lunor_window_test(window.account_${mode} COMMAND account_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
endforeach()
