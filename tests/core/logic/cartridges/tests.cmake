# The CRC-32 checks compare with zlib's own crc32.
find_package(ZLIB REQUIRED)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE ZLIB::ZLIB)
add_test(NAME cartridges COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(cartridges PROPERTIES LABELS cartridges)
