# The Z80 tests need a JSON reader for the single-step vectors.
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE nlohmann_json::nlohmann_json)
velbra_sharded_tests(${VELBRA_TEST_TARGET} cpuz80 2 FILTER "-ZexExerciser*")

# The instruction exercisers run about 47 billion T-states each, far too slow under the
# sanitizers: they get their own program, with the Z80 core compiled in uninstrumented. Each
# runs as three ctest entries of about a third of its cases (the longest case alone is two
# fifths of the run), so that two cores pack them beside the other entries.
set(zex_target velbra_cpuz80_zex_tests)
file(GLOB zex_core_sources CONFIGURE_DEPENDS
     "${CMAKE_SOURCE_DIR}/core/logic/hardware/cpuz80/*.cpp")
add_executable(${zex_target} "${CMAKE_CURRENT_LIST_DIR}/zex_test.cpp" ${zex_core_sources})
target_include_directories(${zex_target} PRIVATE "${CMAKE_BINARY_DIR}/layer-include/logic"
                           "${CMAKE_BINARY_DIR}/layer-include/contracts")
target_link_libraries(${zex_target} PRIVATE velbra_test_support GTest::gtest GTest::gtest_main)
target_compile_options(${zex_target} PRIVATE ${VELBRA_WARNINGS} -fno-sanitize=all)
foreach(exerciser IN ITEMS zexdoc zexall)
  foreach(part IN ITEMS 1 2 3)
    set(filter "ZexExerciser.PassesEveryCaseOfItsPart/${exerciser}_${part}")
    if(exerciser STREQUAL "zexdoc" AND part EQUAL 1)
      string(APPEND filter ":ZexExerciserParts.*")
    endif()
    add_test(NAME ZexExerciser.${exerciser}.${part} COMMAND ${zex_target} --gtest_filter=${filter})
    set_tests_properties(ZexExerciser.${exerciser}.${part} PROPERTIES
                         LABELS "cpuz80;z80-exerciser" TIMEOUT 1200)
  endforeach()
endforeach()
