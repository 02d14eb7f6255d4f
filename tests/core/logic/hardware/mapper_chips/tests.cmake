# The mapper-chip program links the FC test-ROM runner.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
velbra_sharded_tests(${VELBRA_TEST_TARGET} mapper_chips 1)
