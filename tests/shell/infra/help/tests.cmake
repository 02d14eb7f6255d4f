# The loopback help server and the help viewer: the path rules, the wire format against a raw
# client and the real curl, the program's own help site served byte for byte, and the browser
# started through a stand-in xdg-open on PATH.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra GTest::gtest GTest::gtest_main GTest::gmock)
# The ThreadSanitizer tree packs no resource archive: the cases over the program's own help site
# skip there, the server's own cases run.
if(TARGET velbra_shell_resources)
  target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_shell_resources)
endif()
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/shell/platform/support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
add_test(NAME shell_help COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_help PROPERTIES LABELS shell_help TIMEOUT 180)
