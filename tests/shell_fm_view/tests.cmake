# The media library's view over a fake FileManagerModel, in a window-less toolkit root.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_ui GTest::gtest GTest::gtest_main GTest::gmock)
# The toolkit's pkg-config flags (-pthread) do not fit the shared precompiled header.
set_target_properties(${VELBRA_TEST_TARGET} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# fontconfig and pango (through the toolkit) keep process-wide caches that they never free.
add_test(NAME shell_fm_view COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_fm_view PROPERTIES LABELS shell_fm_view ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui_kit/lsan.supp;SDL_VIDEODRIVER=dummy")
# The toolkit tests' headless root (fixed text metrics, fake clock, in-memory clipboard).
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui_kit")
