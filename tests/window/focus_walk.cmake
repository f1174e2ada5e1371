# The focus walker: every route of the route table walked by keys alone, one process
# per window shape (1280x720, and the phone's 390x844).
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(focus_walk_window_host TEST focus_walk TIMEOUT 240 MODES landscape phone)
