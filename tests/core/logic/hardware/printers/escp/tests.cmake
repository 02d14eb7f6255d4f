# Golden page pictures live beside the tests; VELBRA_UPDATE_GOLDEN=1 rewrites them.
target_compile_definitions(${VELBRA_TEST_TARGET}
                           PRIVATE VELBRA_PRINTER_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
velbra_sharded_tests(${VELBRA_TEST_TARGET} escp 1)
