# The sound-unit program also links the FC test-ROM runner.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
velbra_sharded_tests(${VELBRA_TEST_TARGET} rp2a03 1)
