# The runtime on the real FC machine.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FC_FIXTURES="${CMAKE_SOURCE_DIR}/tests/core/bootstrap/fc_machine/fixtures")
add_test(NAME runtime COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(runtime PROPERTIES LABELS runtime)
