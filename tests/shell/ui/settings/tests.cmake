# The settings dialogs' views (machines and ROM versions, mappers, preferences with the shortcut
# page and service rows, device attachments, About): over small fakes of their models, headless
# on the toolkit's test Root (fixed text metrics, a fake clock), and in real windows opened
# through the dialog host under openbox (the window tests share the toolkit tests' helpers).
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_bootstrap velbra_shell_ui GTest::gtest GTest::gtest_main GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_DIALOG_VIEWS_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 x11 cairo libpng)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_DIALOG_VIEWS_TEST_DEPS)
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit/support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
# fontconfig and pango (through the toolkit) keep process-wide caches that they never free.
set(shell_dialog_views_lsan "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp")
add_test(NAME shell_dialog_views COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-Gui*)
set_tests_properties(shell_dialog_views PROPERTIES LABELS shell_dialog_views
  ENVIRONMENT "${shell_dialog_views_lsan};SDL_VIDEODRIVER=dummy")
add_test(NAME shell_dialog_views.gui
         COMMAND "${CMAKE_SOURCE_DIR}/tests/shell/platform/gui_session.sh" $<TARGET_FILE:${VELBRA_TEST_TARGET}>
                 --gtest_brief=1 --gtest_filter=Gui*)
set_tests_properties(shell_dialog_views.gui PROPERTIES LABELS "shell_dialog_views;gui" TIMEOUT 1200
  ENVIRONMENT "${shell_dialog_views_lsan};SDL_VIDEODRIVER=x11")
