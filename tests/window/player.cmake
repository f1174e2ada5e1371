# Player screen window test: the player screen plays the test panel's live channels in a
# real window and zaps with keys; screenshots go to the build's screenshots folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(player_window_host TEST player_zapping)

# What the player draws over the picture: the information bar, the error and refusal
# panels, the film transport bar and the resume prompt (see the host's header).
lunor_window_host(player_overlays_window_host TEST player_overlays TIMEOUT 400)

# The channel rail and the player's tools in the application root (see the host's
# header): the rail's keys, a zap and the history in 1280x720, the audio tracks of the
# MKV film; the sleep timer from the overflow menu in 390x844 on the virtual clock; a
# catch-up programme's film panel opening a film that plays as a film.
lunor_window_host(player_rail_window_host TEST player_rail TIMEOUT 400 MODES landscape portrait catchup)
