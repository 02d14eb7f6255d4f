# Installing the built-in plug-ins into the user-data folder: from an archive made in the test
# and from the program's own archive; a child process killed in the middle of the copy.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_resources velbra_shell_infra GTest::gtest GTest::gtest_main GTest::gmock)
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/shell/platform/support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
add_test(NAME shell_bundled_plugins COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_bundled_plugins PROPERTIES LABELS shell_bundled_plugins)
