# The plug-in chip builds its manifests with the product's reader and runs test ROMs on the FC
# machine through the runner.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
velbra_sharded_tests(${VELBRA_TEST_TARGET} plugin_chip 1)
