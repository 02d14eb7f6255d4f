# The decoded-image checks compare against the SHA-256 sums the test-data readme lists.
target_sources(${VELBRA_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/diskimage/sha256.cpp)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/diskimage)
add_test(NAME disk2 COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(disk2 PROPERTIES LABELS disk2)
