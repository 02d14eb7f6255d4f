# The built-in plug-ins as the build packs them: the test reads <build>/plugins and runs test
# ROMs through the packaged manifests, in two entries side by side.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_BUILTIN_PLUGINS_DIR="${VELBRA_BUILTIN_PLUGINS_DIR}"
  VELBRA_PLUGIN_SOURCES_DIR="${CMAKE_SOURCE_DIR}/resources/plugins")
velbra_sharded_tests(${VELBRA_TEST_TARGET} builtin_plugins 2)
