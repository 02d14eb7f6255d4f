# The shell's views over small fakes of their models: what each view builds, sets and calls,
# headless on the toolkit's test Root (fixed text metrics, a fake clock).
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_ui GTest::gtest GTest::gtest_main GTest::gmock)
# The tests reach the ui layer's private headers (the bottom panel's frame).
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit" "${CMAKE_SOURCE_DIR}/shell/ui/src")
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})

# fontconfig and pango (through the toolkit) keep process-wide caches that they never free.
set(shell_views_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp" "SDL_VIDEODRIVER=dummy")
add_test(NAME shell_views COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-Gui*)
set_tests_properties(shell_views PROPERTIES LABELS shell_views ENVIRONMENT "${shell_views_env}")

# Window tests: the views in a real window, in their own X server with openbox, sharing the
# toolkit tests' window helpers (pumping, xdotool, screenshots, goldens).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_VIEWS_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 x11 cairo libpng)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_VIEWS_TEST_DEPS)
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit/support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp")
set_source_files_properties("${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME shell_views.gui
         COMMAND "${CMAKE_SOURCE_DIR}/tests/shell/platform/gui_session.sh" $<TARGET_FILE:${VELBRA_TEST_TARGET}>
                 --gtest_brief=1 --gtest_filter=Gui*)
set_tests_properties(shell_views.gui PROPERTIES LABELS "shell_views;gui" TIMEOUT 900
                     ENVIRONMENT "${shell_views_env};SDL_VIDEODRIVER=x11")
