# The screenshot tests inflate the PNG's IDAT stream with zlib to see each row's filter byte.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OUTPUT_TEST_ZLIB REQUIRED IMPORTED_TARGET zlib)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::OUTPUT_TEST_ZLIB)

add_test(NAME output COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(output PROPERTIES LABELS output)
