# Channel preview window tests: the preview tile in Home and the phone channel preview
# against the test panel with the edge-case account limited to one live stream;
# screenshots go to the build's screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(preview_window_host TEST preview MODES home portrait)
