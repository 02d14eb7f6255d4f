# The machine tests build their cartridges with the FC test-ROM runner's plain boards.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
add_test(NAME fc_machine COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(fc_machine PROPERTIES LABELS fc_machine)
# Saved states kept from earlier versions of the machine, with the cartridge they were made on.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FC_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
