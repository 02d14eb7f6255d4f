# The skill package's tool reference is checked against the tool table.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_SKILL_TOOLS_MD="${CMAKE_SOURCE_DIR}/resources/skills/velbra-emulator/velbra-emulator/references/tools.md")
add_test(NAME mcp COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(mcp PROPERTIES LABELS mcp)

# The endpoint on a real velbra-core from outside: curl for the HTTP rules, and the reference
# MCP client (the npm package pinned in tests/core/infra/mcp_client, installed by scripts/setup.sh).
# The ThreadSanitizer tree leaves the
# live runs out: the server's threads are its own test's.
if(NOT TARGET velbra-core OR VELBRA_TSAN)
  return()
endif()
find_program(VELBRA_CURL curl REQUIRED)
find_program(VELBRA_NODE node REQUIRED)
add_test(NAME mcp_curl
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/mcp_curl_test.sh $<TARGET_FILE:velbra-core>)
add_test(NAME mcp_client
         COMMAND ${VELBRA_NODE} --test ${CMAKE_SOURCE_DIR}/tests/core/infra/mcp_client/mcp_client_test.mjs)
set_tests_properties(mcp_client PROPERTIES ENVIRONMENT
  "VELBRA_CORE_PROGRAM=$<TARGET_FILE:velbra-core>;VELBRA_BUILTIN_PLUGINS_DIR=${VELBRA_BUILTIN_PLUGINS_DIR};VELBRA_DEFAULT_TESTDATA_DIR=${CMAKE_SOURCE_DIR}/../shared/testdata")
set_tests_properties(mcp_curl mcp_client PROPERTIES LABELS mcp TIMEOUT 600)
add_dependencies(${VELBRA_TEST_TARGET} velbra-core velbra_builtin_plugins)
