#include "requests/debug/debug_codecs.hpp"

#include <nlohmann/json.hpp>

#include "infra/debug/debug_record_table.hpp"
#include "requests/codec/params_object.hpp"
#include "requests/codec/result_writers.hpp"

namespace velbra::requests::debug {

using contracts::debug::DebugConnection;
using infra::debug::debugRecords;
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
  return debugRecords().hello.write(result);
}

json writeStatusResult(const contracts::debug::DebugStatusResult& result) {
  return debugRecords().status.write(result);
}

json writeDebugConnections(const std::vector<DebugConnection>& list) {
  return codec::writeArray(list, writeDebugConnection);
}

json writeDebugConnection(const DebugConnection& connection) {
  return debugRecords().connection.write(connection);
}

json writeStatusChangedEvent(const contracts::debug::DebugStatusChangedEvent& event) {
  return debugRecords().statusChanged.write(event);
}

}  // namespace velbra::requests::debug
