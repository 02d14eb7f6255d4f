# The Z80 tests need a JSON reader for the single-step vectors.
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE nlohmann_json::nlohmann_json)
gtest_discover_tests(${VELBRA_TEST_TARGET} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS z80)
