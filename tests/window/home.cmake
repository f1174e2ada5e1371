# Home browser window tests: the application root in a real window against the test
# panel; screenshots go to the build's screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(home_window_host TEST home LIBS PkgConfig::SDL2 MODES widgets landscape portrait)
