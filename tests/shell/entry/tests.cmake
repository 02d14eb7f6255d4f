# The shell's request router, its parameter readers and handler sets (the entry layer), over fake
# services; the router's table is checked against the method list of a real core.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_shell_entry)
add_test(NAME shell_requests COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
# The real core of the table test opens no sound device.
set_tests_properties(shell_requests PROPERTIES LABELS shell_requests TIMEOUT 300
                     ENVIRONMENT SDL_AUDIODRIVER=dummy)
