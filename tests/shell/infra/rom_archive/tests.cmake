# The ROM-pack download against an HTTPS server the test starts (Python's http.server with a
# certificate made by openssl, trusted through the transport's CA setting), and the unpacking.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra GTest::gtest GTest::gtest_main GTest::gmock)
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/shell/platform/support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
                           VELBRA_ROM_SERVER="${CMAKE_CURRENT_LIST_DIR}/rom_server.py")
add_test(NAME shell_roms COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_roms PROPERTIES LABELS shell_roms TIMEOUT 300)
