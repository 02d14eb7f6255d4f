# The shell's platform layer: text and paths, environment, program path, JSON files, the
# user-data folder, the single-instance guard, the association, opening addresses, drops,
# clipboard and the message box. Tests may reach the layer's own Linux headers.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_shell_platform)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/shell/platform")

add_test(NAME shell_platform COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_platform PROPERTIES LABELS shell_platform)
