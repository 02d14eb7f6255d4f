# The shell framework and its controller skeleton, over the scripted core and a fake shell; the
# key bindings also over the real shell-state file.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_shell_logic velbra_shell_infra)
add_test(NAME shell_logic COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_logic PROPERTIES LABELS shell_logic)
