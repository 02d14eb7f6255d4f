# Each ROM is its own ctest entry so that they run in parallel.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FC_GOLDEN_TABLE="${CMAKE_CURRENT_LIST_DIR}/fc_frame_hashes.txt"
  VELBRA_BUILTIN_PLUGINS_DIR="${VELBRA_BUILTIN_PLUGINS_DIR}")
gtest_discover_tests(${VELBRA_TEST_TARGET} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS fc_golden TIMEOUT 300)
