target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
                           VELBRA_UM6576_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME um6576 COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(um6576 PROPERTIES LABELS um6576)
