# The media library's view over a fake FileManagerModel in a window-less toolkit root; and, under
# Xvfb with openbox, in a real window driven with xdotool and checked with screenshots, over the
# fake model and over the real core behind the shell's request router and the file-manager
# controller. The program reaches the core only through the shell's entry layer.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_logic velbra_shell_infra velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_FEW_PLUGINS_DIR="${VELBRA_FEW_PLUGINS_DIR}")
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_FM_VIEW_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 x11 cairo libpng)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_FM_VIEW_TEST_DEPS)
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
# The toolkit tests' headless root and window helpers (pumping, xdotool, screenshots, goldens).
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit/support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/gui_view_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/gui_real_core_test.cpp"
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# fontconfig and pango (through the toolkit) keep process-wide caches that they never free.
set(shell_fm_view_lsan "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp")
add_test(NAME shell_fm_view COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-*Gui*)
set_tests_properties(shell_fm_view PROPERTIES LABELS shell_fm_view
                     ENVIRONMENT "${shell_fm_view_lsan};SDL_VIDEODRIVER=dummy")
add_test(NAME shell_fm_view.gui
         COMMAND "${CMAKE_SOURCE_DIR}/tests/shell/platform/gui_session.sh" $<TARGET_FILE:${VELBRA_TEST_TARGET}>
                 --gtest_brief=1 --gtest_filter=*Gui*)
set_tests_properties(shell_fm_view.gui PROPERTIES LABELS "shell_fm_view;gui" TIMEOUT 900
                     ENVIRONMENT "${shell_fm_view_lsan};SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
# The Apple disk reader written apart from the program checks the ProDOS images.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_APPLE_DISK_READER="${CMAKE_SOURCE_DIR}/tests/core/logic/filemanager/file_manager/apple_disk_reader.py")
# The drags out of the library reach another program's window: the platform tests' X drop target,
# started as a process of its own.
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/shell/platform/process_support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
add_dependencies(${VELBRA_TEST_TARGET} velbra_xdnd_target)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_XDND_TARGET="$<TARGET_FILE:velbra_xdnd_target>")
