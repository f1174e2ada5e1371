# Sign-in window tests: the sign-in screen, the QR screen and the parental PIN question
# in a real window against the test panel; screenshots go to the build's screenshots
# folder.
include(${CMAKE_CURRENT_LIST_DIR}/window_host.cmake)
lunor_window_host(signin_window_host TEST signin MODES login qr pin road)
