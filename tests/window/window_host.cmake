# How a window test host is built and run, for the screen families' files here:
#
#   lunor_window_host(TARGET TEST NAME [MODES mode...] [TIMEOUT seconds] [LIBS lib...])
#
# builds TARGET from TARGET.cpp in this folder with the application and the test
# support, after the test panel, and adds window.NAME_MODE (`TARGET MODE SCREENSHOT_DIR`)
# for each mode, or window.NAME (`TARGET SCREENSHOT_DIR`) without modes; each is
# labelled "window" and has TIMEOUT seconds (300 unless given).
include_guard(GLOBAL)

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
      add_test(NAME window.${arg_TEST}_${mode} COMMAND ${target} ${mode} ${CMAKE_BINARY_DIR}/screenshots)
      set_tests_properties(window.${arg_TEST}_${mode} PROPERTIES LABELS window TIMEOUT ${arg_TIMEOUT})
    endforeach()
  else()
    add_test(NAME window.${arg_TEST} COMMAND ${target} ${CMAKE_BINARY_DIR}/screenshots)
    set_tests_properties(window.${arg_TEST} PROPERTIES LABELS window TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()
