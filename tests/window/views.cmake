# Window tests of what the screens share (popups, dialog text, a clean console, Home's
# list and Discover's layout) against the test panel; screenshots go to the build's
# screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(views_window_host TEST views MODES modal dialogs console lists discover reminders)
