# The script engine runs over the recording stand-in cartridge of script-probe.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_script_recorder)
add_test(NAME script COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(script PROPERTIES LABELS script)
