# How a window test host is built and run, for the screen families' files here:
#
#   lunor_window_host(TARGET TEST NAME [MODES mode...] [TIMEOUT seconds] [LIBS lib...])
#
# builds TARGET from TARGET.cpp in this folder with the application and the test
# support, after the test panel, and adds window.NAME_MODE (`TARGET MODE SCREENSHOT_DIR`)
# for each mode, or window.NAME (`TARGET SCREENSHOT_DIR`) without modes; each is
# labelled "window" and has TIMEOUT seconds (300 unless given).
include_guard(GLOBAL)

# lunor_window_test(NAME COMMAND program [arg...] [TIMEOUT seconds]) adds the window test
# NAME, run in a desktop session of its own (own_session.sh: X server, session D-Bus,
# keyring and data folders), so window tests run side by side. A program given by its
# target name is run from its built file. Labelled "window"; TIMEOUT 300 unless given.
set(LUNOR_OWN_SESSION ${CMAKE_CURRENT_LIST_DIR}/own_session.sh)
function(lunor_window_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "COMMAND")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  list(POP_FRONT arg_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME ${name} COMMAND ${LUNOR_OWN_SESSION} ${program} ${arg_COMMAND})
  # Costed high so that the long window tests start first and the short ones fill in.
  # Each takes one of the "displays" the test command offers (scripts/test.sh), so only
  # so many start their sessions at once.
  set_tests_properties(${name} PROPERTIES LABELS window TIMEOUT ${arg_TIMEOUT} COST 1000 LUNOR_OWN_SESSION ON
    RESOURCE_GROUPS displays:1)
endfunction()

function(lunor_window_host target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST;TIMEOUT" "MODES;LIBS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  add_executable(${target} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${target}.cpp)
  target_link_libraries(${target} PRIVATE test_support test_paths App Qt6::Quick Qt6::Test ${arg_LIBS})
  if(TARGET test_panel)
    add_dependencies(${target} test_panel)
  endif()
  if(arg_MODES)
    foreach(mode IN LISTS arg_MODES)
      lunor_window_test(window.${arg_TEST}_${mode} TIMEOUT ${arg_TIMEOUT}
        COMMAND ${target} ${mode} ${CMAKE_BINARY_DIR}/screenshots)
    endforeach()
  else()
    lunor_window_test(window.${arg_TEST} TIMEOUT ${arg_TIMEOUT} COMMAND ${target} ${CMAKE_BINARY_DIR}/screenshots)
  endif()
endfunction()
