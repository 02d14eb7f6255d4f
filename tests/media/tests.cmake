# The page tests inflate the PNG data themselves and run pngcheck on the files.
find_package(ZLIB REQUIRED)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE ZLIB::ZLIB)
add_test(NAME media COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(media PROPERTIES LABELS media)
