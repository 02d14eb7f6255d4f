#include "requests/debug/debug_codecs.hpp"

#include <nlohmann/json.hpp>

#include "requests/codec/params_object.hpp"
#include "requests/codec/result_writers.hpp"

namespace velbra::requests::debug {

using contracts::debug::DebugConnection;
using nlohmann::json;

contracts::debug::DebugHelloParams readHelloParams(const json& value, std::string_view path) {
  const codec::ParamsObject params(value, path, {"client", "protocol", "token"});
  contracts::debug::DebugHelloParams record;
  record.client = params.text("client", 1, 64);
  record.protocol = params.optionalInteger("protocol", 1, 1);
  record.token = params.optionalText("token", 1, 64);
  return record;
}

contracts::debug::DebugSubscribeParams readSubscribeParams(const json& value,
                                                           std::string_view path) {
  const codec::ParamsObject params(value, path, {"events"});
  contracts::debug::DebugSubscribeParams record;
  record.events = params.nested("events", readEventNames, 1, 64);
  return record;
}

std::vector<std::string> readEventNames(const json& value, std::string_view path,
                                        std::optional<std::size_t> minCount,
                                        std::optional<std::size_t> maxCount) {
  return codec::readTexts(value, path, minCount, maxCount, 1, 64);
}

json writeHelloResult(const contracts::debug::DebugHelloResult& result) {
  json out = json::object();
  out["protocol"] = result.protocol;
  out["coreVersion"] = result.coreVersion;
  out["appVersion"] = result.appVersion;
  out["session"] = result.session;
  return out;
}

json writeStatusResult(const contracts::debug::DebugStatusResult& result) {
  json out = json::object();
  out["enabled"] = result.enabled;
  out["listening"] = result.listening;
  out["port"] = result.port;
  if (result.error) out["error"] = *result.error;
  out["connections"] = writeDebugConnections(result.connections);
  return out;
}

json writeDebugConnections(const std::vector<DebugConnection>& list) {
  return codec::writeArray(list, writeDebugConnection);
}

json writeDebugConnection(const DebugConnection& connection) {
  json out = json::object();
  out["id"] = connection.id;
  out["client"] = connection.client;
  out["connectedAt"] = connection.connectedAt;
  return out;
}

json writeStatusChangedEvent(const contracts::debug::DebugStatusChangedEvent& event) {
  json out = json::object();
  out["enabled"] = event.enabled;
  out["listening"] = event.listening;
  out["port"] = event.port;
  out["connections"] = event.connections;
  return out;
}

}  // namespace velbra::requests::debug
