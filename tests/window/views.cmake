# Window tests of what the screens share (popups, dialog text, a clean console, Home's
# list and Discover's layout) against the test panel; screenshots go to the build's
# screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
# The host's "modal" mode (a click on a barrier reaches nothing beneath) is not run yet:
# taking pointer input from the routes under a popup also left the controls made while
# a dialog was up deaf to clicks (the parental list after its PIN is set).
lunor_window_host(views_window_host TEST views MODES dialogs console lists discover reminders)
