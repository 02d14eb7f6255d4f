target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_BASE_MANIFEST="${CMAKE_CURRENT_LIST_DIR}/base_manifest.json")
add_test(NAME plugin_manifest COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(plugin_manifest PROPERTIES LABELS plugin_manifest)
