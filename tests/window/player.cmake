# Player screen window test: the player screen plays the test panel's live channels in a
# real window and zaps with keys; screenshots go to the build's screenshots folder.
add_executable(player_window_host ${CMAKE_CURRENT_LIST_DIR}/player_window_host.cpp)
target_link_libraries(player_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(player_window_host test_panel)
endif()
add_test(NAME window.player_zapping COMMAND player_window_host ${CMAKE_BINARY_DIR}/screenshots)
set_tests_properties(window.player_zapping PROPERTIES LABELS window TIMEOUT 300)

# What the player draws over the picture: the information bar, the error and refusal
# panels, the film transport bar and the resume prompt (see the host's header).
add_executable(player_overlays_window_host ${CMAKE_CURRENT_LIST_DIR}/player_overlays_window_host.cpp)
target_link_libraries(player_overlays_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(player_overlays_window_host test_panel)
endif()
add_test(NAME window.player_overlays COMMAND player_overlays_window_host ${CMAKE_BINARY_DIR}/screenshots)
set_tests_properties(window.player_overlays PROPERTIES LABELS window TIMEOUT 400)

# The channel rail and the player's tools in the application root (see the host's
# header): the rail's keys, a zap and the history in 1280x720, the audio tracks of the
# MKV film; the sleep timer from the overflow menu in 390x844 on the virtual clock.
add_executable(player_rail_window_host ${CMAKE_CURRENT_LIST_DIR}/player_rail_window_host.cpp)
target_link_libraries(player_rail_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
if(TARGET test_panel)
  add_dependencies(player_rail_window_host test_panel)
endif()
foreach(mode landscape portrait)
  add_test(NAME window.player_rail_${mode} COMMAND player_rail_window_host ${mode} ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(window.player_rail_${mode} PROPERTIES LABELS window TIMEOUT 400)
endforeach()
