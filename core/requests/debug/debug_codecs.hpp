#pragma once
// Readers of the debug connection's own methods (hello, subscribe, unsubscribe) and writers of
// its status. Readers take the params value and its path ("params") and throw SchemaError.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/debug/debug_connection_records.hpp"

namespace velbra::requests::debug {

contracts::debug::DebugHelloParams readHelloParams(const nlohmann::json& value,
                                                   std::string_view path);
// Also serves unsubscribing.
contracts::debug::DebugSubscribeParams readSubscribeParams(const nlohmann::json& value,
                                                           std::string_view path);
// Each item 1 to 64 characters; duplicates and patterns pass untouched.
std::vector<std::string> readEventNames(const nlohmann::json& value, std::string_view path,
                                        std::optional<std::size_t> minCount,
                                        std::optional<std::size_t> maxCount);

nlohmann::json writeHelloResult(const contracts::debug::DebugHelloResult& result);
nlohmann::json writeStatusResult(const contracts::debug::DebugStatusResult& result);
nlohmann::json writeDebugConnections(const std::vector<contracts::debug::DebugConnection>& list);
nlohmann::json writeDebugConnection(const contracts::debug::DebugConnection& connection);
nlohmann::json writeStatusChangedEvent(const contracts::debug::DebugStatusChangedEvent& event);

}  // namespace velbra::requests::debug
