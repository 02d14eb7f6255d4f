# The machine tests build their cartridges with the FC test-ROM runner's plain boards.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
add_test(NAME fc_machine COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(fc_machine PROPERTIES LABELS fc_machine)
