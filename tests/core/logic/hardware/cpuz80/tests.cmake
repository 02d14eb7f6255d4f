# The Z80 tests need a JSON reader for the single-step vectors.
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE nlohmann_json::nlohmann_json)
velbra_sharded_tests(${VELBRA_TEST_TARGET} cpuz80 2 FILTER "-ZexExerciser.*")

# The instruction exercisers run about 47 billion T-states each, far too slow under the
# sanitizers: they get their own program, with the Z80 core compiled in uninstrumented, and
# one ctest entry each so that they run side by side.
set(zex_target velbra_cpuz80_zex_tests)
file(GLOB zex_core_sources CONFIGURE_DEPENDS
     "${CMAKE_SOURCE_DIR}/core/logic/hardware/cpuz80/*.cpp")
add_executable(${zex_target} "${CMAKE_CURRENT_LIST_DIR}/zex_test.cpp" ${zex_core_sources})
target_include_directories(${zex_target} PRIVATE "${CMAKE_BINARY_DIR}/layer-include/logic"
                           "${CMAKE_BINARY_DIR}/layer-include/contracts")
target_link_libraries(${zex_target} PRIVATE velbra_test_support GTest::gtest GTest::gtest_main)
target_compile_options(${zex_target} PRIVATE ${VELBRA_WARNINGS} -fno-sanitize=all)
foreach(exerciser IN ITEMS Zexdoc Zexall)
  add_test(NAME ZexExerciser.${exerciser}
           COMMAND ${zex_target} --gtest_filter=ZexExerciser.${exerciser})
  set_tests_properties(ZexExerciser.${exerciser} PROPERTIES LABELS "cpuz80;z80-exerciser"
                       TIMEOUT 1200)
endforeach()
