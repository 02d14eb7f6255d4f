add_test(NAME debug_server COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(debug_server PROPERTIES LABELS debug_server)

# A real velbra-core's debug server from outside, with Debian's python3-websockets (the system
# interpreter, where the package lives) and curl. The ThreadSanitizer tree leaves the
# live runs out: the server's threads are its own test's.
if(NOT TARGET velbra-core OR VELBRA_TSAN)
  return()
endif()
find_program(VELBRA_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(VELBRA_CURL curl REQUIRED)
set(live_test "${CMAKE_CURRENT_LIST_DIR}/live_server_test.py")
add_test(NAME debug_server_live
         COMMAND ${VELBRA_SYSTEM_PYTHON} ${live_test} websocket $<TARGET_FILE:velbra-core>
                 ${VELBRA_BUILTIN_PLUGINS_DIR} ${CMAKE_SOURCE_DIR}/../shared/testdata)
add_test(NAME debug_server_curl
         COMMAND ${VELBRA_SYSTEM_PYTHON} ${live_test} curl $<TARGET_FILE:velbra-core>)
set_tests_properties(debug_server_live debug_server_curl PROPERTIES LABELS debug_server TIMEOUT 600)
add_dependencies(${VELBRA_TEST_TARGET} velbra-core velbra_builtin_plugins)
# The example client that the README and the help point script authors to.
add_test(NAME debug_example_client
         COMMAND ${VELBRA_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/example_client_test.py
                 $<TARGET_FILE:velbra-core> ${CMAKE_SOURCE_DIR}/examples/debug_client.py)
set_tests_properties(debug_example_client PROPERTIES LABELS debug_server TIMEOUT 300)
# A crowd of a few hundred connections without the token while a client with it is served.
add_test(NAME debug_server_flood
         COMMAND ${VELBRA_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/flood_test.py $<TARGET_FILE:velbra-core>)
set_tests_properties(debug_server_flood PROPERTIES LABELS debug_server TIMEOUT 300)
