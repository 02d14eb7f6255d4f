# The shell's infra layer: the latest-frame slot and the in-process core gateway, over a core
# host the tests drive and over the real core. The program links the shell's infra layer, which
# reaches the core only through the entry layer.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
# The real core loads its cartridge through the built-in plug-ins the build packs.
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FEW_PLUGINS_DIR="${VELBRA_FEW_PLUGINS_DIR}")
# SDL keeps what the core's sound output allocates on the gateway's start thread (its per-thread
# state of a thread it did not create) to the end of the process.
add_test(NAME shell_infra COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_infra PROPERTIES LABELS shell_infra TIMEOUT 300 ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
