# The zip fixtures are written at test time by make_packages.py (Python's zipfile).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_PYTHON="${Python3_EXECUTABLE}"
  VELBRA_PACKAGE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/make_packages.py")
add_test(NAME plugin_package COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(plugin_package PROPERTIES LABELS plugin_package)
# The program replaces operator new to watch the largest allocation; GCC takes the malloc/free
# pair behind it for a mismatch.
target_compile_options(${VELBRA_TEST_TARGET} PRIVATE -Wno-mismatched-new-delete)
