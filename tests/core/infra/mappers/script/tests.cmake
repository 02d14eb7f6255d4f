# The script engine runs over the recording stand-in cartridge of script-probe.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_script_recorder)
add_test(NAME script COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(script PROPERTIES LABELS script)
# Scripts that once showed a fault, replayed by the hostile-script tests.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_SCRIPT_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
