# Live channels window tests: the live channels screen against the test panel in a real
# window, landscape and portrait; screenshots go to the build's screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(live_window_host TEST live MODES landscape portrait)
