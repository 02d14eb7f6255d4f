#include "infra/debug/debug_record_table.hpp"

namespace velbra::infra::debug {

namespace r = records;

// Nested records are referred to by address: the table is built in place and never copied.
DebugRecordTable::DebugRecordTable() {
  using namespace shared::schema;
  connection = Of<r::DebugConnection>("debug.DebugConnection");
  connection.field("id", &r::DebugConnection::id, atLeast(1))
      .field("client", &r::DebugConnection::client, string(1, 64))
      .field("connectedAt", &r::DebugConnection::connectedAt, string(), "连上的时刻（UTC）");

  hello.field("protocol", &r::DebugHelloResult::protocol, integer(1, 1))
      .field("coreVersion", &r::DebugHelloResult::coreVersion, string())
      .field("appVersion", &r::DebugHelloResult::appVersion, string())
      .field("session", &r::DebugHelloResult::session, atLeast(1));

  status.field("enabled", &r::DebugStatusResult::enabled, boolean())
      .field("listening", &r::DebugStatusResult::listening, boolean())
      .field("port", &r::DebugStatusResult::port, integer(0, 65535))
      .field("error", &r::DebugStatusResult::error, string())
      .list("connections", &r::DebugStatusResult::connections, connection);

  statusChanged.field("enabled", &r::DebugStatusChangedEvent::enabled, boolean())
      .field("listening", &r::DebugStatusChangedEvent::listening, boolean())
      .field("port", &r::DebugStatusChangedEvent::port, integer(0, 65535))
      .field("connections", &r::DebugStatusChangedEvent::connections, atLeast(0));
}

const DebugRecordTable& debugRecords() {
  static const DebugRecordTable table;
  return table;
}

}  // namespace velbra::infra::debug
