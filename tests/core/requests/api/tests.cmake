# The document test starts a whole core; the validation writes the document with the tool and
# checks it against the pinned OpenRPC meta-schema (scripts/setup.sh installs it with npm ci).
# Debian's interpreter, where python3-jsonschema and python3-websockets live.
find_program(VELBRA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME openrpc COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(openrpc PROPERTIES LABELS openrpc TIMEOUT 300)
add_dependencies(${VELBRA_TEST_TARGET} openrpc-document)
add_test(NAME openrpc_meta_schema
         COMMAND sh -c "\"$1\" \"$2/openrpc.json\" \"$2/router-methods.json\" && \"$4\" \"$3/validate_openrpc.py\" \"$2/openrpc.json\" \"$2/router-methods.json\" \"$3/node_modules\""
                 sh $<TARGET_FILE:openrpc-document> ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}
                 ${VELBRA_SYSTEM_PYTHON})
set_tests_properties(openrpc_meta_schema PROPERTIES LABELS openrpc TIMEOUT 300)
# A real core answers its methods and publishes its events; each must match its description.
add_dependencies(${VELBRA_TEST_TARGET} velbra-core velbra_builtin_plugins)
add_test(NAME openrpc_live
         COMMAND sh -c "\"$1\" \"$2/openrpc-live.json\" && \"$7\" \"$3/check_live.py\" \"$2/openrpc-live.json\" \"$4\" \"$5\" \"$6\""
                 sh $<TARGET_FILE:openrpc-document> ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}
                 $<TARGET_FILE:velbra-core> ${VELBRA_BUILTIN_PLUGINS_DIR}
                 ${CMAKE_SOURCE_DIR}/../shared/testdata/nes/nestest.nes ${VELBRA_SYSTEM_PYTHON})
set_tests_properties(openrpc_live PROPERTIES LABELS openrpc TIMEOUT 300)
