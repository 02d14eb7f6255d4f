# The plug-in chip builds its manifests with the product's reader and runs test ROMs on the FC
# machine through the runner; each test is its own ctest entry so the ROM runs go in parallel.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
gtest_discover_tests(${VELBRA_TEST_TARGET} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS plugin_chip TIMEOUT 300)
