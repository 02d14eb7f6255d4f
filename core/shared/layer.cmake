# JSON values cross every layer above this one (request parameters, results, events, log lines).
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(velbra_shared PUBLIC nlohmann_json::nlohmann_json)
