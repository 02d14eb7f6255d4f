# The built-in plug-ins as the build packs them: the test reads <build>/plugins and runs test
# ROMs through the packaged manifests; each test is its own ctest entry so the runs go in parallel.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_BUILTIN_PLUGINS_DIR="${VELBRA_BUILTIN_PLUGINS_DIR}"
  VELBRA_PLUGIN_SOURCES_DIR="${CMAKE_SOURCE_DIR}/resources/plugins")
gtest_discover_tests(${VELBRA_TEST_TARGET} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS builtin_plugins TIMEOUT 300)
