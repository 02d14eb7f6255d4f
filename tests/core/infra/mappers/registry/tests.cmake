# Packages that once showed a fault, replayed by the registry's tests.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_REGISTRY_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
add_test(NAME plugin_registry COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(plugin_registry PROPERTIES LABELS plugin_registry)
