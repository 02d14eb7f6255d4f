# The ROMs run in four entries side by side.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FC_GOLDEN_TABLE="${CMAKE_CURRENT_LIST_DIR}/fc_frame_hashes.txt"
  VELBRA_BUILTIN_PLUGINS_DIR="${VELBRA_BUILTIN_PLUGINS_DIR}")
velbra_sharded_tests(${VELBRA_TEST_TARGET} fc_golden 4)
