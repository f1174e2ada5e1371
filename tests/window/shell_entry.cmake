# Window tests of the application's start: the entry routine against the test panel
# (shell_entry_host), and the program itself (shell_entry_program.sh).
add_executable(shell_entry_host ${CMAKE_CURRENT_SOURCE_DIR}/window/shell_entry_host.cpp)
target_link_libraries(shell_entry_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(shell_entry_host test_panel)
endif()
foreach(mode first-run signed-in revoked offline)
  add_test(NAME window.shell_entry_${mode} COMMAND shell_entry_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window.shell_entry_${mode} PROPERTIES LABELS window TIMEOUT 180)
endforeach()
