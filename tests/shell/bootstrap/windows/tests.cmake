# The shell's composition pieces: the main window's geometry, questions and the dialog host. The
# window tests share the toolkit tests' window helpers and run in their own X server with openbox.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_bootstrap GTest::gtest GTest::gtest_main GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_BOOTSTRAP_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 x11 cairo libpng)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_BOOTSTRAP_TEST_DEPS)
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit/support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden"
  VELBRA_WINDOW_PROBE="$<TARGET_FILE:velbra_window_probe>")
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})

# The restart cases start this program as real processes (.cc keeps it out of the *.cpp glob).
add_executable(velbra_window_probe "${CMAKE_CURRENT_LIST_DIR}/programs/window_probe.cc")
target_link_libraries(velbra_window_probe PRIVATE velbra_shell_bootstrap PkgConfig::SHELL_BOOTSTRAP_TEST_DEPS)
target_compile_options(velbra_window_probe PRIVATE ${VELBRA_TEST_OPTIONS})
add_dependencies(${VELBRA_TEST_TARGET} velbra_window_probe)

set(shell_bootstrap_lsan "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp")
add_test(NAME shell_bootstrap COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-Gui*)
set_tests_properties(shell_bootstrap PROPERTIES LABELS shell_bootstrap
                     ENVIRONMENT "${shell_bootstrap_lsan};SDL_VIDEODRIVER=dummy")
add_test(NAME shell_bootstrap.gui
         COMMAND "${CMAKE_SOURCE_DIR}/tests/shell/platform/gui_session.sh" $<TARGET_FILE:${VELBRA_TEST_TARGET}>
                 --gtest_filter=Gui*)  # every test named, so a hang shows where it stopped
# Its windows are placed by the window manager, which a loaded machine makes slow: the cases
# wait for what they check, and the time-out only catches a hang.
set_tests_properties(shell_bootstrap.gui PROPERTIES LABELS "shell_bootstrap;gui" TIMEOUT 900
  ENVIRONMENT "${shell_bootstrap_lsan};SDL_VIDEODRIVER=x11")
