# The reply snapshot compares with the stored copies beside the tests.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_REQUESTS_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME requests COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(requests PROPERTIES LABELS requests)
