# Window tests of reaching every control with a remote's keys: the application root
# against the test panel, driven by key events; screenshots go to the build's
# screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(reach_window_host TEST reach MODES first-key player favourite guide reminders settings discover)
