# The settings controllers (debug service, device attachment, preferences, user data) and their
# modules: over the scripted core, and over the real in-process core behind the shell's router.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra velbra_shell_logic velbra_shell_entry velbra_test_support
             GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
# The reference MCP client (tests/core/infra/mcp_client, installed by scripts/setup.sh) connects with what
# the preferences' MCP row copies.
find_program(VELBRA_NODE node REQUIRED)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FEW_PLUGINS_DIR="${VELBRA_FEW_PLUGINS_DIR}"
  VELBRA_NODE="${VELBRA_NODE}"
  VELBRA_MCP_CONNECT_SCRIPT="${CMAKE_SOURCE_DIR}/tests/core/infra/mcp_client/connect_with_configuration.mjs")
# SDL keeps what the core's sound output allocates on the gateway's start thread to the end of the
# process. Each real-core case sets SDL's audio driver itself (dummy, or disk with its files).
add_test(NAME shell_settings COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_settings PROPERTIES LABELS shell_settings TIMEOUT 300 ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
# The help pages whose names of menus, panels and dialogs are checked against the program's.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_HELP_DIR="${CMAKE_SOURCE_DIR}/resources/help")
