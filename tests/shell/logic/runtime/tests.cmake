# The run controllers (the runtime controller, its two shell modules, the screen input
# controller) over the scripted core, and over the real in-process core behind the shell's
# request router with its cartridge handlers.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FEW_PLUGINS_DIR="${VELBRA_FEW_PLUGINS_DIR}")
add_test(NAME shell_runtime COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_runtime PROPERTIES LABELS shell_runtime TIMEOUT 300 ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
