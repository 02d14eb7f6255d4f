# The shell's platform layer: text and paths, environment, program path, JSON files, the
# user-data folder, the single-instance guard, the association, opening addresses, drops,
# clipboard and the message box. Tests may reach the layer's own Linux headers.
# The shell reaches the core only through its entry layer: this test program links the platform
# layer alone, not the core's layers that every core test area links.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_platform GTest::gtest GTest::gtest_main GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_PLATFORM_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 libsystemd x11 cairo libpng)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_PLATFORM_TEST_DEPS)
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/shell/platform")
# The window tests share the toolkit tests' window helpers (pumping, xdotool, screenshots, goldens).
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit/support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/support/stand_in_portal.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

# fontconfig and pango (through the toolkit) keep process-wide caches that they never free.
set(shell_platform_lsan "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp")
add_test(NAME shell_platform COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-Gui*)
set_tests_properties(shell_platform PROPERTIES LABELS shell_platform
                     ENVIRONMENT "${shell_platform_lsan};SDL_VIDEODRIVER=dummy")

# The single-instance tests start this program as real processes (its source is .cc so that the
# test program's *.cpp glob leaves it out).
add_executable(velbra_instance_probe "${CMAKE_CURRENT_LIST_DIR}/programs/instance_probe.cc")
target_link_libraries(velbra_instance_probe PRIVATE velbra_shell_platform)
target_compile_options(velbra_instance_probe PRIVATE ${VELBRA_TEST_OPTIONS})
add_dependencies(${VELBRA_TEST_TARGET} velbra_instance_probe)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_INSTANCE_PROBE="$<TARGET_FILE:velbra_instance_probe>")

# Window tests: clipboard, the error box and drags, in their own X server with openbox.
add_test(NAME shell_platform.gui
         COMMAND "${CMAKE_CURRENT_LIST_DIR}/gui_session.sh" $<TARGET_FILE:${VELBRA_TEST_TARGET}>
                 --gtest_brief=1 --gtest_filter=Gui*:-GuiWindows*:GuiDock*)
set_tests_properties(shell_platform.gui PROPERTIES LABELS "shell_platform;gui" TIMEOUT 600
  ENVIRONMENT "${shell_platform_lsan};SDL_VIDEODRIVER=x11")
# The windows' frames, dialogs and docking, in an X server of their own: run after the tests
# above in one process, the first press on the main window's maximise button was lost.
add_test(NAME shell_platform.gui_windows
         COMMAND "${CMAKE_CURRENT_LIST_DIR}/gui_session.sh" $<TARGET_FILE:${VELBRA_TEST_TARGET}>
                 --gtest_brief=1 --gtest_filter=GuiWindows*:GuiDock*)
# The dock's snap on release follows the window manager's configure replies, which a fully
# loaded machine delays: the dock judges the moves that arrive after the release too.
set_tests_properties(shell_platform.gui_windows PROPERTIES LABELS "shell_platform;gui" TIMEOUT 900
  ENVIRONMENT "${shell_platform_lsan};SDL_VIDEODRIVER=x11")

# The dispatcher's tests pump the toolkit's event loop with the shared helper.
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")

# A file manager's side of X drops, for the drags out of the program (.cc for the same reason).
add_executable(velbra_xdnd_target "${CMAKE_CURRENT_LIST_DIR}/programs/xdnd_target.cc")
pkg_check_modules(XDND_TARGET_DEPS REQUIRED IMPORTED_TARGET x11)
target_link_libraries(velbra_xdnd_target PRIVATE PkgConfig::XDND_TARGET_DEPS)
target_compile_options(velbra_xdnd_target PRIVATE ${VELBRA_TEST_OPTIONS})
add_dependencies(${VELBRA_TEST_TARGET} velbra_xdnd_target)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_XDND_TARGET="$<TARGET_FILE:velbra_xdnd_target>")
