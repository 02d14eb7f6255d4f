# The media controller, its records and its module: over a scripted core and a fake shell, and
# against the real in-process core behind the shell's request router. The program links the
# shell's infra layer, which reaches the core only through the entry layer.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FEW_PLUGINS_DIR="${VELBRA_FEW_PLUGINS_DIR}")
# The real core's tape plays into SDL's dummy sound driver; SDL keeps what the core's sound
# output allocates on the gateway's start thread to the end of the process.
add_test(NAME shell_media COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_media PROPERTIES LABELS shell_media TIMEOUT 300 ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
