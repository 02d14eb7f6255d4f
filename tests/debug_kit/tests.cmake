# The debug kit's sessions run on the FC test-ROM runner's small machine.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
gtest_discover_tests(${VELBRA_TEST_TARGET} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS debug_kit TIMEOUT 300)
