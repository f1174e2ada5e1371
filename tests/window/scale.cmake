# The application at scale, measured by hand (bench/README.md): built with the window
# hosts, run by no test.
add_executable(scale_window_host ${CMAKE_CURRENT_LIST_DIR}/scale_window_host.cpp)
target_link_libraries(scale_window_host PRIVATE test_support App Qt6::Quick Qt6::Test)
