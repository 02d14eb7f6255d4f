# The mapper-chip program links the FC test-ROM runner. Every test (one per ROM) is its own ctest
# entry so that the ROMs run in parallel.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
gtest_discover_tests(${VELBRA_TEST_TARGET} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS mapper_chips TIMEOUT 300)
