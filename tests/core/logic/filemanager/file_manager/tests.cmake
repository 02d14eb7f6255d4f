# The Apple disk tests check images with a reader of their own, apart from the program's code.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_APPLE_DISK_READER="${CMAKE_CURRENT_LIST_DIR}/apple_disk_reader.py")
add_test(NAME ${area} COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(${area} PROPERTIES LABELS ${area})
