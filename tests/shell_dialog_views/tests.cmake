# The settings dialogs' views (machines and ROM versions, mappers, preferences with the shortcut
# page and service rows, device attachments, About) over small fakes of their models, headless
# on the toolkit's test Root (fixed text metrics, a fake clock).
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_ui GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui_kit")
# The toolkit's pkg-config flags (-pthread) do not fit the shared precompiled header.
set_target_properties(${VELBRA_TEST_TARGET} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# fontconfig and pango (through the toolkit) keep process-wide caches that they never free.
add_test(NAME shell_dialog_views COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_dialog_views PROPERTIES LABELS shell_dialog_views ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui_kit/lsan.supp;SDL_VIDEODRIVER=dummy")
