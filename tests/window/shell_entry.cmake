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

# The program: first screen, frame from its interface file, exit code 0 when the
# window system closes its window, one error line without its library.
find_package(X11 REQUIRED)
add_executable(shell_entry_close_window ${CMAKE_CURRENT_SOURCE_DIR}/window/shell_entry_close_window.c)
target_link_libraries(shell_entry_close_window PRIVATE X11::X11)
add_test(NAME window.shell_entry_program
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/shell_entry_program.sh
          $<TARGET_FILE:Lunor_Live> $<TARGET_FILE:platform> $<TARGET_FILE:shell_entry_close_window>
          ${CMAKE_BINARY_DIR}/screenshots)
set_tests_properties(window.shell_entry_program PROPERTIES LABELS window TIMEOUT 120)
