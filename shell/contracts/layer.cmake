# The contracts carry JSON values (requests, replies, error contexts).
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(velbra_shell_contracts PUBLIC nlohmann_json::nlohmann_json)
