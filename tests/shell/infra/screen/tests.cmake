# The screen: effect arithmetic, the GL renderer (drawn in a surfaceless EGL context on Mesa's
# llvmpipe, and in a window under Xvfb), raw input over SDL events and the game-controller reader
# over SDL's virtual joysticks.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_SCREEN_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 egl gl)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_SCREEN_TEST_DEPS)
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
add_dependencies(${VELBRA_TEST_TARGET} fc-test-rom)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FC_TEST_ROM="$<TARGET_FILE:fc-test-rom>"
  VELBRA_SCREEN_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

# The non-GL tests end with the same two unnamed 56-byte blocks as the GL tests below (seen on a
# whole-tree run, not alone): they too run without the leak check until the blocks are named.
set(shell_screen_env "ASAN_OPTIONS=detect_leaks=0" "LIBGL_ALWAYS_SOFTWARE=1" "SDL_VIDEODRIVER=dummy")
add_test(NAME shell_screen COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-Gui*:ScreenRenderer*)
set_tests_properties(shell_screen PROPERTIES LABELS shell_screen TIMEOUT 300
                     ENVIRONMENT "${shell_screen_env}")
# llvmpipe leaves two small blocks from its JIT-compiled code, whose frames the leak checker
# cannot name (so no suppression matches them): the GL tests run without the leak check.
add_test(NAME shell_screen.gl COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=ScreenRenderer*)
set_tests_properties(shell_screen.gl PROPERTIES LABELS shell_screen TIMEOUT 300
                     ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;LIBGL_ALWAYS_SOFTWARE=1;SDL_VIDEODRIVER=dummy")
set(shell_screen_session "${CMAKE_SOURCE_DIR}/tests/shell/platform/gui_session.sh" --no-wm
    --screen 1600x1200x24)
add_test(NAME shell_screen.gui COMMAND ${shell_screen_session}
         $<TARGET_FILE:${VELBRA_TEST_TARGET}> --gtest_brief=1 --gtest_filter=Gui*:-GuiScreenRenderer*)
set_tests_properties(shell_screen.gui PROPERTIES LABELS "shell_screen;gui" TIMEOUT 900
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp;LIBGL_ALWAYS_SOFTWARE=1;SDL_VIDEODRIVER=x11")
add_test(NAME shell_screen.gui_gl COMMAND ${shell_screen_session}
         $<TARGET_FILE:${VELBRA_TEST_TARGET}> --gtest_brief=1 --gtest_filter=GuiScreenRenderer*)
set_tests_properties(shell_screen.gui_gl PROPERTIES LABELS "shell_screen;gui" TIMEOUT 900
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;LIBGL_ALWAYS_SOFTWARE=1;SDL_VIDEODRIVER=x11")

# X button events for the raw input's timing, in a unit of their own (X's headers).
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/server_button_event.cpp"
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
