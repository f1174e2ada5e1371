# Film browser and series window tests: the application root against the test panel
# (60 films, 8 series) with the real player; screenshots go to the build's screenshots
# folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(films_window_host TEST films MODES browser series phone)
