# The debug kit's sessions run on the FC test-ROM runner's small machine.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
velbra_sharded_tests(${VELBRA_TEST_TARGET} debug_kit 1)
