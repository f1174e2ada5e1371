# Window tests of the application's start: the entry routine against the test panel
# (shell_entry_host), and the program itself (shell_entry_program.sh).
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(shell_entry_host TEST shell_entry TIMEOUT 180 MODES first-run signed-in revoked offline)

# The program: first screen, frame from its interface file, exit code 0 when the
# window system closes its window, one error line without its library.
find_package(X11 REQUIRED)
add_executable(shell_entry_close_window ${CMAKE_CURRENT_SOURCE_DIR}/window/shell_entry_close_window.c)
target_link_libraries(shell_entry_close_window PRIVATE X11::X11)
lunor_window_test(window.shell_entry_program TIMEOUT 120
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/shell_entry_program.sh
          $<TARGET_FILE:Lunor_Live> $<TARGET_FILE:platform> $<TARGET_FILE:shell_entry_close_window>
          ${CMAKE_BINARY_DIR}/screenshots)
