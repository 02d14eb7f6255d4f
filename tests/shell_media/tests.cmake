# The media controller, its records and its module: over a scripted core and a fake shell.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_shell_logic)
add_test(NAME shell_media COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_media PROPERTIES LABELS shell_media)
